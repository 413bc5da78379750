#pragma once
// A memory stream over address space reserved once for a fixed capacity and committed as the
// stream grows, so that its memory never moves.

#include <cstdint>

#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

DECLARE_EXCEPTION(EVirtualMemory, Exception);

inline constexpr const char* SSizeExceedsCapacity = "Size exceeds capacity";

class TVirtualMemoryStream : public TCustomMemoryStream
{
public:
    TVirtualMemoryStream(std::int32_t capacity, std::int32_t initialSize);
    ~TVirtualMemoryStream() override;
    TVirtualMemoryStream(const TVirtualMemoryStream&) = delete;
    TVirtualMemoryStream& operator=(const TVirtualMemoryStream&) = delete;

    // Grows by at least Granularity bytes (up to the capacity), so the size may end beyond
    // newSize; shrinks to exactly newSize. The block and the position never change.
    void SetSize(std::int64_t newSize) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;

    std::int32_t Capacity;
    std::int32_t Granularity;
};
