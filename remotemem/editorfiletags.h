#pragma once
// The vocabulary of the editor bank file (and of the template and knob
// clipboard documents, which reuse its elements).

#include <QString>

namespace EditorFileTags {

inline QString docType() { return QStringLiteral("TARV3_TARV5RemoteEditorFile"); }
// The predecessor's document type, read the same way.
inline QString oldDocType() { return QStringLiteral("QEV3_QEV5RemoteEditorFile"); }
inline QString bank() { return QStringLiteral("bank"); }
inline QString version() { return QStringLiteral("version"); }
inline QString versionValue() { return QStringLiteral("1.0"); }
inline QString templateNumber() { return QStringLiteral("templateNumber"); }
inline QString bankInfo() { return QStringLiteral("bankInfo"); }
// n counts from 1.
inline QString editBuffTemplate(int n) { return QStringLiteral("editBuffTemplate%1").arg(n); }
inline QString templateTag() { return QStringLiteral("template"); }
inline QString templateN(int n) { return QStringLiteral("template%1").arg(n); }
inline QString name() { return QStringLiteral("name"); }
inline QString vstiName() { return QStringLiteral("vstiname"); }
inline QString controlType() { return QStringLiteral("controltype"); }
inline QString controller() { return QStringLiteral("controller"); }
inline QString displayName() { return QStringLiteral("displayname"); }
inline QString ccNumber() { return QStringLiteral("ccnumber"); }
inline QString displayFormat() { return QStringLiteral("displayformat"); }
inline QString remoteNumber() { return QStringLiteral("remotenumber"); }

} // namespace EditorFileTags
