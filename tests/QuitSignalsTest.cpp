// SIGINT and SIGTERM become a quit request on the message thread: the process survives the
// signal, and the request runs only when the message loop gets to it.
#include <gtest/gtest.h>

#include "app/QuitSignals.h"
#include "tests/EditorTestSupport.h"

#include <cerrno>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{
volatile std::sig_atomic_t earlierHandlerCalls = 0;
extern "C" void earlierHandler (int) { earlierHandlerCalls = earlierHandlerCalls + 1; }

/** Installs a counting handler for SIGINT and SIGTERM for the test's duration, so a signal that
    reaches no QuitSignals is counted instead of ending the test process, and puts the test
    process's own handlers back afterwards. */
class QuitSignalsTest : public ::testing::Test
{
protected:
    QuitSignalsTest()
    {
        struct sigaction counting {};
        counting.sa_handler = earlierHandler;
        sigemptyset (&counting.sa_mask);
        sigaction (SIGINT, &counting, &savedInterrupt);
        sigaction (SIGTERM, &counting, &savedTerminate);
        earlierHandlerCalls = 0;
    }

    ~QuitSignalsTest() override
    {
        sigaction (SIGINT, &savedInterrupt, nullptr);
        sigaction (SIGTERM, &savedTerminate, nullptr);
    }

    int requests = 0;
    struct sigaction savedInterrupt {}, savedTerminate {};
};

TEST_F (QuitSignalsTest, SigtermBecomesOneQuitRequestOnTheMessageThread)
{
    QuitSignals signals ([this] { ++requests; });
    ASSERT_TRUE (signals.isListening());

    ASSERT_EQ (raise (SIGTERM), 0);
    EXPECT_EQ (requests, 0) << "the handler itself must only wake the message thread";

    dispatchPendingMessages();
    EXPECT_EQ (requests, 1);
    EXPECT_EQ (earlierHandlerCalls, 0);

    dispatchPendingMessages();
    EXPECT_EQ (requests, 1) << "one signal, one request";
}

TEST_F (QuitSignalsTest, SigintTakesTheSamePath)
{
    QuitSignals signals ([this] { ++requests; });
    ASSERT_EQ (raise (SIGINT), 0);
    dispatchPendingMessages();
    EXPECT_EQ (requests, 1);
    EXPECT_EQ (earlierHandlerCalls, 0);
}

// Signals that pile up while the message thread is busy (or after its loop has stopped) are
// absorbed; they neither end the process nor pile up requests.
TEST_F (QuitSignalsTest, SignalsBeforeTheMessageThreadWakesMakeOneRequest)
{
    QuitSignals signals ([this] { ++requests; });
    for (int i = 0; i < 70000; ++i) // more than a pipe holds (64 KiB)
        ASSERT_EQ (raise ((i % 2) == 0 ? SIGTERM : SIGINT), 0);

    dispatchPendingMessages();
    EXPECT_EQ (requests, 1);

    ASSERT_EQ (raise (SIGTERM), 0);
    dispatchPendingMessages();
    EXPECT_EQ (requests, 2) << "a signal after the first request is a request again";
}

TEST_F (QuitSignalsTest, TheHandlerLeavesErrnoAlone)
{
    QuitSignals signals ([this] { ++requests; });
    errno = EDOM;
    ASSERT_EQ (raise (SIGTERM), 0);
    EXPECT_EQ (errno, EDOM);
    dispatchPendingMessages();
}

TEST_F (QuitSignalsTest, SignalsFromAnotherThreadAreRequestsToo)
{
    QuitSignals signals ([this] { ++requests; });
    std::thread sender ([] { kill (getpid(), SIGTERM); });
    sender.join();

    for (int i = 0; i < 100 && requests == 0; ++i)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (10);
    }
    EXPECT_EQ (requests, 1);
}

// Once the application has let go of it, a late signal still cannot kill the process: it is
// absorbed and asks for nothing.
TEST_F (QuitSignalsTest, AfterDestructionSignalsAreAbsorbedAndPendingRequestsDropped)
{
    {
        QuitSignals signals ([this] { ++requests; });
        ASSERT_EQ (raise (SIGTERM), 0); // pending, never dispatched
    }

    ASSERT_EQ (raise (SIGTERM), 0);
    ASSERT_EQ (raise (SIGINT), 0);
    dispatchPendingMessages();
    EXPECT_EQ (requests, 0);
    EXPECT_EQ (earlierHandlerCalls, 0);

    QuitSignals next ([this] { ++requests; });
    ASSERT_TRUE (next.isListening()) << "a later listener can be installed";
    dispatchPendingMessages();
    EXPECT_EQ (requests, 0) << "signals from before it are not its requests";

    ASSERT_EQ (raise (SIGINT), 0);
    dispatchPendingMessages();
    EXPECT_EQ (requests, 1);
}
} // namespace
