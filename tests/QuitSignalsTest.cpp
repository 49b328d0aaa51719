// SIGINT, SIGTERM and SIGHUP become a quit request on the message thread: the process survives
// the signal, and the request runs only when the message loop gets to it.
#include <gtest/gtest.h>

#include "app/QuitSignals.h"
#include "tests/EditorTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
volatile std::sig_atomic_t earlierHandlerCalls = 0;
extern "C" void earlierHandler (int) { earlierHandlerCalls = earlierHandlerCalls + 1; }

/** Installs a counting handler for SIGINT, SIGTERM and SIGHUP for the test's duration, so a
    signal that reaches no QuitSignals is counted instead of ending the test process, and puts
    the test process's own handlers back afterwards. */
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
        sigaction (SIGHUP, &counting, &savedHangup);
        earlierHandlerCalls = 0;
    }

    ~QuitSignalsTest() override
    {
        sigaction (SIGINT, &savedInterrupt, nullptr);
        sigaction (SIGTERM, &savedTerminate, nullptr);
        sigaction (SIGHUP, &savedHangup, nullptr);
    }

    int requests = 0;
    struct sigaction savedInterrupt {}, savedTerminate {}, savedHangup {};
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

// The terminal the application was started from closing quits it as Ctrl-C does.
TEST_F (QuitSignalsTest, SighupTakesTheSamePath)
{
    QuitSignals signals ([this] { ++requests; });
    ASSERT_EQ (raise (SIGHUP), 0);
    EXPECT_EQ (requests, 0);
    dispatchPendingMessages();
    EXPECT_EQ (requests, 1);
    EXPECT_EQ (earlierHandlerCalls, 0);
}

/** Starts a listener with SIGHUP ignored, as under `nohup`, and sends SIGHUP, then SIGTERM.
    Returns 0 when SIGHUP stayed ignored and SIGTERM still quits, otherwise what went wrong:
    2 the listener did not start, 3 SIGHUP was taken, 4 SIGTERM made no request. */
int quitRequestsWithHangupIgnored()
{
    std::signal (SIGHUP, SIG_IGN);
    int requests = 0;
    QuitSignals signals ([&requests] { ++requests; });
    if (! signals.isListening())
        return 2;

    raise (SIGHUP);
    dispatchPendingMessages();
    struct sigaction now {};
    sigaction (SIGHUP, nullptr, &now);
    if (requests != 0 || now.sa_handler != SIG_IGN)
        return 3;

    raise (SIGTERM);
    dispatchPendingMessages();
    return requests == 1 ? 0 : 4;
}

// Started under `nohup`, the application outlives its terminal. Whether SIGHUP was ignored is
// read once per process, so this runs in a fresh copy of the test program that starts with it
// ignored.
TEST_F (QuitSignalsTest, SighupIgnoredAtStartStaysIgnored)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (quitRequestsWithHangupIgnored()), ::testing::ExitedWithCode (0), "")
        << "2: not listening, 3: SIGHUP was taken, 4: SIGTERM made no request";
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
    ASSERT_EQ (raise (SIGHUP), 0);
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
