#pragma once
// One numeric parameter or flag with its range. A set outside the range or
// equal to the stored value is refused and reports no change.

class BoundedInt
{
public:
    BoundedInt() = default;
    BoundedInt(int minimum, int maximum, int defaultValue) { setRange(minimum, maximum, defaultValue); }

    // Stores the range; the value moves to the default when the default is
    // within the range, so a fresh value starts at its default.
    void setRange(int minimum, int maximum, int defaultValue)
    {
        m_minimum = minimum;
        m_maximum = maximum;
        m_defaultValue = defaultValue;
        if (defaultValue != m_value && defaultValue >= minimum && defaultValue <= maximum)
            m_value = defaultValue;
    }

    // Returns whether the value changed.
    bool set(int v)
    {
        if (v == m_value || v < m_minimum || v > m_maximum)
            return false;
        m_value = v;
        return true;
    }

    int value() const { return m_value; }
    int maximum() const { return m_maximum; }
    int minimum() const { return m_minimum; }
    int defaultValue() const { return m_defaultValue; }
    bool contains(int v) const { return v >= m_minimum && v <= m_maximum; }

    // Compares the values only, not the ranges.
    static bool valueEquals(const BoundedInt &a, const BoundedInt &b) { return a.m_value == b.m_value; }

private:
    int m_value = 0;
    int m_maximum = 0;
    int m_minimum = 0;
    int m_defaultValue = 0;
};
