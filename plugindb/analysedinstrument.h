#pragma once
// What the external analyser reported about one plug-in file.

#include <QByteArray>
#include <QList>
#include <QString>

struct AnalysedParameter {
    QString remoteNumber;         // 9 characters, lower-case hexadecimal
    QByteArray name;              // 8-bit
    QList<QByteArray> groupNames; // 8-bit, outermost first
};

struct AnalysedInstrument {
    QByteArray name;       // 8-bit, as reported (or from the known-instrument table)
    QByteArray pluginPath; // 8-bit, exactly as handed to the analyser
    bool isVst2 = false;
    QList<AnalysedParameter> parameters; // in the order reported
};
