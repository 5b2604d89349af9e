#pragma once
// A reference-counted pointer to a COM-style object: holds one reference and releases it.
// Thread affinity: one owner at a time, like any smart pointer.
#include <utility>

#include "archive/SzInterfaces.h"

namespace sz {

template <class T>
class ComPtr
{
public:
    ComPtr() = default;
    // Takes over a reference the caller already holds.
    static ComPtr attach(T *object)
    {
        ComPtr p;
        p.m_object = object;
        return p;
    }
    // Adds a reference of its own.
    SZ_LIBRARY_CALL explicit ComPtr(T *object) : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    ComPtr(const ComPtr &other) : ComPtr(other.m_object) {}
    ComPtr(ComPtr &&other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComPtr &operator=(ComPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~ComPtr() { reset(); }

    SZ_LIBRARY_CALL void reset()
    {
        if (T *o = std::exchange(m_object, nullptr))
            o->Release();
    }
    // Hands the reference to the caller.
    T *detach() { return std::exchange(m_object, nullptr); }
    T *get() const { return m_object; }
    T *operator->() const { return m_object; }
    T &operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object = nullptr;
};

} // namespace sz
