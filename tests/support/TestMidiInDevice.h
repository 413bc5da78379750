#pragma once
// A MIDI input device that the test drives: it sends what the test tells it to, from whatever
// thread the test calls it on, and can be told to fail its reset. Installed for one test with
// TMidiInDevicesInstalled.

#include "winmm/backends/TMidiInDevice.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

class TTestMidiInDevice final : public TMidiInDevice
{
public:
    MMRESULT Open(TMidiInSink& sink) override
    {
        std::lock_guard guard(FLock);
        FSink = &sink;
        ++Opens;
        return MMSYSERR_NOERROR;
    }
    void Close() override
    {
        std::lock_guard guard(FLock);
        FSink = nullptr;
        ++Closes;
    }
    MMRESULT Start() override
    {
        ++Starts;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Stop() override
    {
        ++Stops;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Reset() override
    {
        ++Resets;
        return FailReset ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
    }

    // False while the device is not open.
    bool SendShort(DWORD message)
    {
        std::lock_guard guard(FLock);
        if (FSink == nullptr)
            return false;
        FSink->ShortData(message);
        return true;
    }
    bool SendSysex(std::span<const std::uint8_t> bytes)
    {
        std::lock_guard guard(FLock);
        if (FSink == nullptr)
            return false;
        FSink->LongData(bytes);
        return true;
    }
    bool SendSysex(std::initializer_list<std::uint8_t> bytes)
    {
        return SendSysex(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
    }

    std::atomic<bool> FailReset{false};
    std::atomic<int> Opens{0}, Closes{0}, Starts{0}, Stops{0}, Resets{0};

private:
    std::mutex FLock;
    TMidiInSink* FSink = nullptr;
};

// Installs the devices for the object's life; device id i is the i-th.
class TMidiInDevicesInstalled
{
public:
    explicit TMidiInDevicesInstalled(std::initializer_list<TMidiInDevice*> devices)
        : FDevices(devices)
    {
        SetMidiInDevices(FDevices);
    }
    ~TMidiInDevicesInstalled() { SetMidiInDevices({}); }
    TMidiInDevicesInstalled(const TMidiInDevicesInstalled&) = delete;
    TMidiInDevicesInstalled& operator=(const TMidiInDevicesInstalled&) = delete;

private:
    std::vector<TMidiInDevice*> FDevices;
};
