#pragma once

#include <QString>
#include <QStringList>

namespace corbelia {

// A number format code read once, to show any number of values: a sheet's
// cells share a handful of codes, so the code's sections, literals and
// placeholders are worked out when the format is made rather than per cell.
// Workbook::formatNumber is one value shown through a format made for it.
class NumberFormat {
public:
    explicit NumberFormat(const QString& code);

    QString format(double value, bool date1904) const;

private:
    // What a section of the code shows, tried in this order.
    enum class Kind { General, GeneralWithin, Elapsed, Date, Scientific, Fixed };
    struct Section {
        Kind kind = Kind::General;
        QString pattern;     // literals stood in for by markers
        QStringList literals;
        bool percent = false;
        int decimals = 0;
        bool grouped = false;
        bool parenthesised = false; // "(" in the code: a negative of a two-section code is bracketed
        QString prefix, suffix;     // around the digits of a fixed number
    };
    static Section read(QString section);
    QString show(const Section& section, double value, bool date1904) const;

    Section m_first, m_negative;
    bool m_negativeSection = false; // a second, non-empty section for negative values
    bool m_sections = false;        // the code has more than one
};

} // namespace corbelia
