// Proves that the audio thread neither allocates, frees nor locks: the test binary interposes the
// allocator and the pthread lock calls, and counts them on the thread that runs processBlock
// while the message thread moves every parameter across its range.
#include <gtest/gtest.h>

#include "tests/ProcessorTestUtils.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <thread>

// These are glibc's internal allocator entry points; the replacement functions below call them
// directly, because calling malloc or free from inside malloc or free would recurse into the
// replacements themselves.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
// This flag is thread_local, so only the thread that sets it gets counted. The message thread,
// which is busy moving parameters, never adds to the shared counters. Relaxed increments are
// enough because the totals are read only after the counting thread has been joined.
thread_local bool auditing = false;
std::atomic<int> allocations { 0 };
std::atomic<int> deallocations { 0 };
std::atomic<int> locks { 0 };

inline void noteAllocation() noexcept
{
    if (auditing)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

inline void noteDeallocation() noexcept
{
    if (auditing)
        deallocations.fetch_add (1, std::memory_order_relaxed);
}

inline void noteLock() noexcept
{
    if (auditing)
        locks.fetch_add (1, std::memory_order_relaxed);
}

// RTLD_NEXT finds the next definition of the name after this binary's own, which is the real
// pthread function that the wrapper below stands in front of.
template <typename Fn>
Fn nextSymbol (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

// Counting is on for the current thread only for the lifetime of this object.
struct ScopedAudit
{
    ScopedAudit() { auditing = true; }
    ~ScopedAudit() { auditing = false; }
};

// A store through a volatile pointer cannot be removed, so each block that is written here counts
// as used.
void* volatile escape = nullptr;
} // namespace

extern "C"
{
void* malloc (size_t n) { noteAllocation(); return __libc_malloc (n); }
void free (void* p)
{
    // free(nullptr) is forwarded but not counted, so releasing an empty pointer is not reported as
    // a deallocation.
    if (p != nullptr)
        noteDeallocation();
    __libc_free (p);
}
void* calloc (size_t n, size_t size) { noteAllocation(); return __libc_calloc (n, size); }
void* realloc (void* p, size_t n) { noteAllocation(); return __libc_realloc (p, n); }
void* memalign (size_t alignment, size_t n) { noteAllocation(); return __libc_memalign (alignment, n); }
int posix_memalign (void** out, size_t alignment, size_t n)
{
    noteAllocation();
    *out = __libc_memalign (alignment, n);
    // This keeps posix_memalign's contract: it returns 0 and sets *out on success, and returns a
    // nonzero error code when the block is null.
    return *out != nullptr ? 0 : 12;
}
void* aligned_alloc (size_t alignment, size_t n) { noteAllocation(); return __libc_memalign (alignment, n); }

// Only lock acquisitions are counted, both blocking and try; unlocks are passed through untouched.
int pthread_mutex_lock (pthread_mutex_t* m)
{
    noteLock();
    // The real function is looked up once, on the first call, and reused after that. The lock is
    // counted before it is forwarded, so a failed trylock still counts.
    static auto next = nextSymbol<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    return next (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    noteLock();
    static auto next = nextSymbol<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    return next (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    noteLock();
    static auto next = nextSymbol<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    return next (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    noteLock();
    static auto next = nextSymbol<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    return next (l);
}
}

namespace
{
/** Moves every parameter to a random point of its range, as automation or presets would. */
void randomiseParameters (SonviraZivarAtylesProcessor& p, juce::Random& random)
{
    // setValueNotifyingHost takes a normalised value in 0..1, so each parameter can land anywhere
    // in its range.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

void switchEveryModuleOn (SonviraZivarAtylesProcessor& p)
{
    for (const char* id : { "in_on", "hpf_on", "pc_on", "fm_on", "dbl_on", "sat_on", "cmp_on", "ds_on", "eq_on",
                            "dly_on", "rv_on", "rv_gate", "out_on" })
        testutil::setParam (p, id, 1.0f);
}
} // namespace

TEST (AudioThreadSafety, TheInterposersSeeAllocationsAndLocks)
{
    // The counters are reset here so the totals below come only from this scope.
    allocations = 0;
    deallocations = 0;
    locks = 0;
    {
        ScopedAudit audit;
        std::unique_ptr<int> p (new int (3));
        std::vector<float> v (100);
        // Both blocks escape, or clang drops the unused new/delete pairs and nothing is seen.
        escape = p.get();
        escape = v.data();
        juce::CriticalSection section;
        const juce::ScopedLock lock (section);
    }
    // The checks use at least rather than exactly, because library code inside the scope may add
    // further calls.
    EXPECT_GE (allocations.load(), 2) << "operator new and std::vector reach malloc";
    EXPECT_GE (deallocations.load(), 2) << "delete reaches free";
    EXPECT_GE (locks.load(), 1) << "juce::CriticalSection reaches pthread_mutex_lock";
}

TEST (AudioThreadSafety, ProcessBlockAllocatesNothingAndTakesNoLock)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        // A host play head that reports a tempo, so the synced delay follows it.
        struct TempoPlayHead : juce::AudioPlayHead
        {
            juce::Optional<PositionInfo> getPosition() const override
            {
                PositionInfo info;
                info.setBpm (97.0);
                return info;
            }
        } playHead;

        SonviraZivarAtylesProcessor processor;
        processor.setPlayHead (&playHead);
        switchEveryModuleOn (processor);
        testutil::configure (processor, 2, 2, rate, 1024);

        std::atomic<bool> running { true };
        std::thread audioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, 1024);
            juce::MidiBuffer midi;
            juce::Random random (7);
            // Sizes such as 1, 257 and 999 exercise partial chunks. For example, the first pass
            // uses index 0 and reads 1024, and block then becomes 1.
            const int sizes[] = { 1024, 1, 257, 64, 999 };
            int block = 0;
            while (running.load())
            {
                const int n = sizes[block++ % 5];
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                // This view wraps the existing channel pointers with n samples, so building it
                // allocates nothing.
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);

                // Counting starts only after the buffer is filled and the view is built, and it
                // ends with the loop body, so only the processing call is audited.
                ScopedAudit audit;
                // block has already been incremented at this point, so the seventh, fourteenth and
                // later passes take the bypassed path.
                if (block % 7 == 0)
                    processor.processBlockBypassed (view, midi);
                else
                    processor.processBlock (view, midi);
            }
        });

        allocations = 0;
        deallocations = 0;
        locks = 0;
        juce::Random random (11);
        // Three hundred rounds with a 300 µs sleep keep parameters changing while blocks run. None
        // of this counts, because auditing stays false on this thread.
        for (int round = 0; round < 300; ++round)
        {
            randomiseParameters (processor, random);
            switchEveryModuleOn (processor);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
        // The thread is stopped and joined before the counters are read, so every count it made is
        // included.
        running = false;
        audioThread.join();
        // The play head is detached before the local TempoPlayHead goes out of scope.
        processor.setPlayHead (nullptr);

        EXPECT_EQ (allocations.load(), 0) << "allocations on the audio thread at " << rate << " Hz";
        EXPECT_EQ (deallocations.load(), 0) << "deallocations on the audio thread at " << rate << " Hz";
        EXPECT_EQ (locks.load(), 0) << "locks taken on the audio thread at " << rate << " Hz";
    }
}
