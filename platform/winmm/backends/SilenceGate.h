#pragma once
// When a synthesizer may stop running: once no voice sounds and its output, effect tails
// included, has stayed below the threshold for the hold time. A message starts it again.

#include <cmath>
#include <cstdint>

class TSilenceGate
{
public:
    // About -100 dB below full scale: under the last bit of 16-bit audio.
    static constexpr float DefaultThreshold = 1e-5f;
    // Longer than the reverb's and the chorus's longest delay lines, so that what is still
    // travelling through them shows at the output before the gate closes.
    static constexpr double DefaultHoldSeconds = 0.5;

    explicit TSilenceGate(int sampleRate, float threshold = DefaultThreshold,
                          double holdSeconds = DefaultHoldSeconds)
        : FThreshold(threshold), FHoldFrames(static_cast<std::int64_t>(holdSeconds * sampleRate))
    {
    }

    // After a block was rendered: its loudest sample and whether voices were sounding.
    void Rendered(int frames, float peak, bool voicesActive)
    {
        if (voicesActive || !(peak < FThreshold))
            FQuietFrames = 0;
        else if (FQuietFrames < FHoldFrames)
            FQuietFrames += frames;
    }

    // A message came: it may start a voice or change what the next block sounds like.
    void Wake() { FQuietFrames = 0; }

    // True while the output is silent and the synthesizer need not run.
    bool Idle() const { return FQuietFrames >= FHoldFrames; }

    static float Peak(const float* left, const float* right, int frames)
    {
        float peak = 0.0f;
        for (int i = 0; i < frames; ++i)
            peak = std::fmax(peak, std::fmax(std::fabs(left[i]), std::fabs(right[i])));
        return peak;
    }

private:
    float FThreshold;
    std::int64_t FHoldFrames;
    std::int64_t FQuietFrames = 0;
};
