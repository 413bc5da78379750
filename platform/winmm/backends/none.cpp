/*
 * Accepts every open and discards every message; Start cannot fail, and no thread, file or state
 * is involved.
 */
#include "winmm/backends/none.h"

namespace {

class TNoneBackend final : public TMidiOutBackend
{
public:
    bool Start() override { return true; }
    void Stop() override {}
    void ShortMsg(DWORD) override {}
    void Reset() override {}
};

} // namespace

std::unique_ptr<TMidiOutBackend> CreateNoneBackend()
{
    return std::make_unique<TNoneBackend>();
}
