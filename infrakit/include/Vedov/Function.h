#pragma once

/// @file
/// Delegates: the callback type of the whole SDK stack. A delegate is a small
/// value that holds one callable (a free function, or a member function with
/// its object given either as a plain pointer or through a shared holder that
/// keeps it alive) and calls it with one, two, three or five arguments.
///
/// Delegates cross the libraries' exported interfaces by value, so every
/// library compiles this same header and sees the same layout and rules.

#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace Corvane {
namespace Vedov {

namespace Detail {

/// Room for any member-function pointer of this compiler (all have one size
/// under the Itanium ABI that both our compilers use).
struct DelegateProbe {
    void member();
};
typedef void (DelegateProbe::*DelegateProbeMember)();

struct DelegateTarget {
    alignas(DelegateProbeMember) unsigned char bytes[sizeof(DelegateProbeMember)];
};

template <class T>
struct DelegateIdentity {
    typedef T type;
};

template <class R, class... Args>
class TDelegate {
public:
    enum Kind { kindShared = 0, kindObject = 1, kindFree = 2, kindEmpty = 3 };

    typedef R (*FreeFunction)(Args...);

    TDelegate() : m_kind(kindEmpty), m_function(), m_object(nullptr), m_holder(), m_invoke(nullptr) {}

    TDelegate(FreeFunction function) : TDelegate()
    {
        m_kind = kindFree;
        std::memcpy(m_function.bytes, &function, sizeof function);
    }

    /// A member function on an object the caller keeps alive.
    template <class C, class F>
    TDelegate(F C::*function, typename DelegateIdentity<C>::type* object) : TDelegate()
    {
        m_kind = kindObject;
        storeMember<C>(function);
        m_object = object;
    }

    /// A member function on an object the delegate keeps alive through its holder.
    template <class C, class F>
    TDelegate(F C::*function, std::shared_ptr<typename DelegateIdentity<C>::type> const& holder) : TDelegate()
    {
        m_kind = kindShared;
        storeMember<C>(function);
        m_holder = holder;
    }

    /// Copies are plain value copies: a delegate never keeps a holder it no
    /// longer calls through, so replacing one releases the object it held.
    TDelegate(TDelegate const&) = default;
    TDelegate& operator=(TDelegate const&) = default;
    TDelegate(TDelegate&&) noexcept = default;
    TDelegate& operator=(TDelegate&&) noexcept = default;
    ~TDelegate() = default;

    /// True when the delegate can be called.
    explicit operator bool() const
    {
        switch (m_kind) {
        case kindShared: return hasFunction() && m_holder.use_count() != 0 && m_holder.get() != nullptr;
        case kindObject: return hasFunction() && m_object != nullptr;
        case kindFree: return hasFunction();
        default: return false;
        }
    }

    /// Calling a delegate that cannot be called throws the int -1; that
    /// includes a member delegate whose object is null, which would otherwise
    /// crash inside the call.
    R operator()(Args... args) const
    {
        if (!*this)
            throw -1;
        switch (m_kind) {
        case kindShared: return m_invoke(m_holder.get(), m_function, std::forward<Args>(args)...);
        case kindObject: return m_invoke(m_object, m_function, std::forward<Args>(args)...);
        default: {
            FreeFunction function;
            std::memcpy(&function, m_function.bytes, sizeof function);
            return function(std::forward<Args>(args)...);
        }
        }
    }

    /// Decided by this delegate's kind alone, so that attach and detach lists
    /// find a delegate again; an empty delegate equals nothing.
    bool operator==(TDelegate const& other) const
    {
        switch (m_kind) {
        case kindShared: return m_holder.get() == other.m_holder.get() && sameFunction(other);
        case kindObject: return m_object == other.m_object && sameFunction(other);
        case kindFree: return sameFunction(other);
        default: return false;
        }
    }
    bool operator!=(TDelegate const& other) const { return !(*this == other); }

private:
    typedef R (*Invoker)(void* object, DelegateTarget const& function, Args&&... args);

    template <class C, class F>
    static R invokeMember(void* object, DelegateTarget const& target, Args&&... args)
    {
        F C::*function;
        std::memcpy(&function, target.bytes, sizeof function);
        return (static_cast<C*>(object)->*function)(std::forward<Args>(args)...);
    }

    template <class C, class F>
    void storeMember(F C::*function)
    {
        static_assert(std::is_function<F>::value, "a delegate needs a member function");
        static_assert(sizeof function <= sizeof m_function.bytes, "member-function pointer too wide");
        std::memcpy(m_function.bytes, &function, sizeof function);
        m_invoke = &invokeMember<C, F>;
    }

    bool hasFunction() const
    {
        static DelegateTarget const none = {};
        return std::memcmp(m_function.bytes, none.bytes, sizeof none.bytes) != 0;
    }

    bool sameFunction(TDelegate const& other) const
    {
        return std::memcmp(m_function.bytes, other.m_function.bytes, sizeof m_function.bytes) == 0;
    }

    int m_kind;
    DelegateTarget m_function;
    void* m_object;
    std::shared_ptr<void> m_holder;
    Invoker m_invoke;
};

}  // namespace Detail

/// TFunction1<R, A1>: a delegate returning R called with one argument; the
/// others differ only in the number of arguments.
template <class R, class A1>
class TFunction1 : public Detail::TDelegate<R, A1> {
    typedef Detail::TDelegate<R, A1> Base;

public:
    /// An empty delegate: false as a bool, and calling it throws.
    TFunction1() = default;
    /// A free function.
    TFunction1(R (*function)(A1)) : Base(function) {}
    /// A member function on an object the caller keeps alive.
    template <class C, class F>
    TFunction1(F C::*function, typename Detail::DelegateIdentity<C>::type* object) : Base(function, object)
    {}
    /// A member function on an object the delegate keeps alive through its holder.
    template <class C, class F>
    TFunction1(F C::*function, std::shared_ptr<typename Detail::DelegateIdentity<C>::type> const& holder)
        : Base(function, holder)
    {}
};

/// A callable of two arguments, as TFunction1.
template <class R, class A1, class A2>
class TFunction2 : public Detail::TDelegate<R, A1, A2> {
    typedef Detail::TDelegate<R, A1, A2> Base;

public:
    /// An empty delegate: false as a bool, and calling it throws.
    TFunction2() = default;
    /// A free function.
    TFunction2(R (*function)(A1, A2)) : Base(function) {}
    /// A member function on an object the caller keeps alive.
    template <class C, class F>
    TFunction2(F C::*function, typename Detail::DelegateIdentity<C>::type* object) : Base(function, object)
    {}
    /// A member function on an object the delegate keeps alive through its holder.
    template <class C, class F>
    TFunction2(F C::*function, std::shared_ptr<typename Detail::DelegateIdentity<C>::type> const& holder)
        : Base(function, holder)
    {}
};

/// A callable of three arguments, as TFunction1.
template <class R, class A1, class A2, class A3>
class TFunction3 : public Detail::TDelegate<R, A1, A2, A3> {
    typedef Detail::TDelegate<R, A1, A2, A3> Base;

public:
    /// An empty delegate: false as a bool, and calling it throws.
    TFunction3() = default;
    /// A free function.
    TFunction3(R (*function)(A1, A2, A3)) : Base(function) {}
    /// A member function on an object the caller keeps alive.
    template <class C, class F>
    TFunction3(F C::*function, typename Detail::DelegateIdentity<C>::type* object) : Base(function, object)
    {}
    /// A member function on an object the delegate keeps alive through its holder.
    template <class C, class F>
    TFunction3(F C::*function, std::shared_ptr<typename Detail::DelegateIdentity<C>::type> const& holder)
        : Base(function, holder)
    {}
};

/// A callable of five arguments, as TFunction1.
template <class R, class A1, class A2, class A3, class A4, class A5>
class TFunction5 : public Detail::TDelegate<R, A1, A2, A3, A4, A5> {
    typedef Detail::TDelegate<R, A1, A2, A3, A4, A5> Base;

public:
    /// An empty delegate: false as a bool, and calling it throws.
    TFunction5() = default;
    /// A free function.
    TFunction5(R (*function)(A1, A2, A3, A4, A5)) : Base(function) {}
    /// A member function on an object the caller keeps alive.
    template <class C, class F>
    TFunction5(F C::*function, typename Detail::DelegateIdentity<C>::type* object) : Base(function, object)
    {}
    /// A member function on an object the delegate keeps alive through its holder.
    template <class C, class F>
    TFunction5(F C::*function, std::shared_ptr<typename Detail::DelegateIdentity<C>::type> const& holder)
        : Base(function, holder)
    {}
};

}  // namespace Vedov
}  // namespace Corvane
