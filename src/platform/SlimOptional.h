#pragma once

#include "platform/Date.h"

#include <QString>
#include <cmath>
#include <compare>
#include <concepts>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace corbelia {

// How a SlimOptional<T> marks "none" inside a value of T.
template <typename T>
struct SlimNone;

// A null text is none; a present text is never null, so that a present empty
// text stays present (and apart from none) whatever it was made from.
template <>
struct SlimNone<QString> {
    static QString none() { return QString(); }
    static bool isNone(const QString& s) { return s.isNull(); }
    static void keepPresent(QString& s)
    {
        static const QChar nothing;
        if (s.isNull()) s = QString::fromRawData(&nothing, 0);
    }
};

// A moment that is not a number is none: the store keeps no such moment (it
// reads NaN back as NULL).
template <>
struct SlimNone<Date> {
    static Date none() { return Date{std::numeric_limits<double>::quiet_NaN()}; }
    static bool isNone(const Date& d) { return std::isnan(d.seconds); }
    static void keepPresent(Date&) {}
};

// The lowest value of a whole number is none: no size, width or height is it.
template <std::integral T>
struct SlimNone<T> {
    static constexpr T none() { return std::numeric_limits<T>::min(); }
    static constexpr bool isNone(T v) { return v == std::numeric_limits<T>::min(); }
    static constexpr void keepPresent(T&) {}
};

// std::optional's interface on a single T that keeps "none" as one of its own
// values, so that it costs no more than T: a library of 100,000 nodes holds
// some 800,000 optional fields.
template <typename T>
class SlimOptional {
    using None = SlimNone<T>;
    template <typename U>
    static constexpr bool isValueLike = std::is_constructible_v<T, U&&> &&
                                        !std::is_same_v<std::remove_cvref_t<U>, SlimOptional> &&
                                        !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                        !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>;

public:
    using value_type = T;

    SlimOptional() : m_value(None::none()) {}
    SlimOptional(std::nullopt_t) : SlimOptional() {}
    template <typename U = T>
        requires isValueLike<U>
    explicit(!std::is_convertible_v<U&&, T>) SlimOptional(U&& value) : m_value(std::forward<U>(value))
    {
        None::keepPresent(m_value);
    }
    template <typename U>
        requires std::is_constructible_v<T, const U&>
    explicit(!std::is_convertible_v<const U&, T>) SlimOptional(const std::optional<U>& other) : SlimOptional()
    {
        if (other) emplace(*other);
    }
    template <typename U>
        requires std::is_constructible_v<T, U&&>
    explicit(!std::is_convertible_v<U&&, T>) SlimOptional(std::optional<U>&& other) : SlimOptional()
    {
        if (other) emplace(std::move(*other));
    }

    SlimOptional& operator=(std::nullopt_t)
    {
        reset();
        return *this;
    }
    template <typename U = T>
        requires isValueLike<U>
    SlimOptional& operator=(U&& value)
    {
        m_value = T(std::forward<U>(value));
        None::keepPresent(m_value);
        return *this;
    }
    template <typename U>
        requires std::is_constructible_v<T, const U&>
    SlimOptional& operator=(const std::optional<U>& other)
    {
        if (other)
            emplace(*other);
        else
            reset();
        return *this;
    }
    template <typename U>
        requires std::is_constructible_v<T, U&&>
    SlimOptional& operator=(std::optional<U>&& other)
    {
        if (other)
            emplace(std::move(*other));
        else
            reset();
        return *this;
    }

    operator std::optional<T>() const&
    {
        if (has_value()) return m_value;
        return std::nullopt;
    }
    operator std::optional<T>() &&
    {
        if (has_value()) return std::move(m_value);
        return std::nullopt;
    }

    bool has_value() const { return !None::isNone(m_value); }
    explicit operator bool() const { return has_value(); }

    const T& operator*() const& { return m_value; }
    T& operator*() & { return m_value; }
    T&& operator*() && { return std::move(m_value); }
    const T* operator->() const { return &m_value; }
    T* operator->() { return &m_value; }

    const T& value() const&
    {
        if (!has_value()) throw std::bad_optional_access();
        return m_value;
    }
    T& value() &
    {
        if (!has_value()) throw std::bad_optional_access();
        return m_value;
    }
    T&& value() &&
    {
        if (!has_value()) throw std::bad_optional_access();
        return std::move(m_value);
    }
    template <typename U>
    T value_or(U&& fallback) const&
    {
        return has_value() ? m_value : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U>
    T value_or(U&& fallback) &&
    {
        return has_value() ? std::move(m_value) : static_cast<T>(std::forward<U>(fallback));
    }

    void reset() { m_value = None::none(); }
    template <typename... Args>
    T& emplace(Args&&... args)
    {
        m_value = T(std::forward<Args>(args)...);
        None::keepPresent(m_value);
        return m_value;
    }
    void swap(SlimOptional& other) noexcept(std::is_nothrow_swappable_v<T>)
    {
        using std::swap;
        swap(m_value, other.m_value);
    }

    friend bool operator==(const SlimOptional& a, const SlimOptional& b)
    {
        if (a.has_value() != b.has_value()) return false;
        return !a.has_value() || a.m_value == b.m_value;
    }
    friend bool operator==(const SlimOptional& a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const SlimOptional& a, const std::optional<T>& b)
    {
        if (a.has_value() != b.has_value()) return false;
        return !a.has_value() || a.m_value == *b;
    }
    // Against a bare value: anything that converts to T, and for texts
    // anything a text view is made of (u"..." literals). Plain traits, so
    // that asking whether two unrelated types compare never comes back here.
    template <typename U>
        requires(!std::is_same_v<U, SlimOptional> && !std::is_same_v<U, std::nullopt_t> &&
                 !std::is_same_v<U, std::optional<T>> &&
                 (std::is_convertible_v<const U&, T> ||
                  (std::is_same_v<T, QString> && std::is_constructible_v<QStringView, const U&>)))
    friend bool operator==(const SlimOptional& a, const U& b)
    {
        return a.has_value() && a.m_value == b;
    }
    // Ordered as std::optional orders: none before every value.
    friend bool operator<(const SlimOptional& a, const SlimOptional& b)
    {
        if (!b.has_value()) return false;
        if (!a.has_value()) return true;
        return a.m_value < b.m_value;
    }
    friend bool operator>(const SlimOptional& a, const SlimOptional& b) { return b < a; }
    friend bool operator<=(const SlimOptional& a, const SlimOptional& b) { return !(b < a); }
    friend bool operator>=(const SlimOptional& a, const SlimOptional& b) { return !(a < b); }

private:
    T m_value;
};

} // namespace corbelia
