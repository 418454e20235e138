// What the reader and the writer handle share at the C boundary: a mark that
// tells a live object from a null, freed or foreign pointer, one guard that
// keeps every exception on this side of the interface, and the plumbing of
// the callback slots (null means the slot's default answer).
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "torvik32.h"

namespace torvik {

template <uint32_t Magic>
class HandleBase {
public:
    bool alive() const { return magic_ == Magic; }

protected:
    HandleBase() = default;
    ~HandleBase() { magic_ = 0; }
    HandleBase(const HandleBase&) = delete;
    HandleBase& operator=(const HandleBase&) = delete;

private:
    volatile uint32_t magic_ = Magic;
};

// The object behind a handle when it is a live one, else null.
template <class Object, class Handle>
Object* liveObject(Handle* handle)
{
    auto* object = reinterpret_cast<Object*>(handle);
    return object && object->alive() ? object : nullptr;
}

// Runs an operation of the interface. Running out of memory leaves
// engineErrorNoMemory, anything else thrown engineErrorAborted, in the
// object's error field, and the answer is the fallback.
template <class Object, class Result, class Op>
Result guarded(Object& object, Result fallback, Op&& op) noexcept
{
    try {
        return std::forward<Op>(op)();
    } catch (const std::bad_alloc&) {
        object.setError(engineErrorNoMemory);
    } catch (...) {
        object.setError(engineErrorAborted);
    }
    return fallback;
}

// Fires a callback slot that answers a Boolean: true when none is installed.
template <class Proc, class... Args>
bool askSlot(Proc proc, Args... args)
{
    return !proc || proc(args...) != 0;
}

// Fires a callback slot without an answer: nothing when none is installed.
template <class Proc, class... Args>
void notifySlot(Proc proc, Args... args)
{
    if (proc) proc(args...);
}

}  // namespace torvik
