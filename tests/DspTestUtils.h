#pragma once

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

// Signals and runners shared by the tests of the processing modules.
namespace dsptest
{
/** Two channels of samples. */
struct Stereo
{
    std::vector<float> left, right;

    Stereo() = default;
    explicit Stereo (size_t n) : left (n, 0.0f), right (n, 0.0f) {}
    Stereo (std::vector<float> l, std::vector<float> r) : left (std::move (l)), right (std::move (r)) {}
};

/** Uniform noise in [−level, level] from a fixed seed: the same samples on every run. */
inline std::vector<float> noise (size_t n, unsigned seed, float level = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = level * dist (rng);
    return v;
}

/** Independent noise on the two channels. */
inline Stereo stereoNoise (size_t n, float level, unsigned seed)
{
    return { noise (n, 2 * seed, level), noise (n, 2 * seed + 1, level) };
}

/** Runs a stereo block module (processBlock (channels, numChannels, numSamples), in place) over
    two channels in calls of `blockSize` samples; the last call takes what is left. */
template <typename Module>
void run (Module& module, std::vector<float>& left, std::vector<float>& right, int blockSize, int numChannels = 2)
{
    const int n = (int) left.size();
    for (int start = 0; start < n; start += blockSize)
    {
        float* channels[] = { left.data() + start, right.data() + start };
        module.processBlock (channels, numChannels, std::min (blockSize, n - start));
    }
}

template <typename Module>
void run (Module& module, Stereo& s, int blockSize, int numChannels = 2)
{
    run (module, s.left, s.right, blockSize, numChannels);
}

/** Runs a per-sample mono-to-stereo module (process (in, left, right)) over a signal. */
template <typename Module>
Stereo runMonoToStereo (Module& module, const std::vector<float>& input)
{
    Stereo out (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        module.process (input[i], out.left[i], out.right[i]);
    return out;
}
} // namespace dsptest
