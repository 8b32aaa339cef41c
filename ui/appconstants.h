#pragma once
// The editor's names, file types, settings keys, menu texts and shortcuts,
// kept in one place: every window reads them from here, and the tests
// compare the menus and message boxes against them.

#include <QString>

// ---- the application ------------------------------------------------------
inline const QString kAppTitle = QStringLiteral("TARV3/TARV5 Remote Editor");
// The host entry that stands for "no host application".
inline const QString kOtherDaw = QStringLiteral("Other");
inline const QString kManualFileName = QStringLiteral("TARV3_TARV5 Remote Editor.pdf");
// The About panel's three lines. EDITOR_VERSION is the project's version,
// given by the build.
inline const QString kAboutNameAndVersion = kAppTitle + QStringLiteral(" Version " EDITOR_VERSION);
inline const QString kAboutCopyright = QStringLiteral("Copyright (C) 2025 the Remote Editor developers");
inline const QString kAboutRights = QStringLiteral("All rights reserved.");

// ---- bank files -------------------------------------------------------------
inline const QString kBankFileSuffix = QStringLiteral(".Q7E");
// The memory takes another bank (an imported or saved file) while it has
// fewer banks than this.
inline constexpr int kMaxBanks = 128;
inline const QString kSaveFileFilter = QStringLiteral("Q7E Files (*.Q7E)");
inline const QString kOpenFileFilter = QStringLiteral("Q7E Files (*.Q7E);;Q5E Files (*.Q5E)");
// The factory bank beside the executable: %1 is the bank's number (1).
inline const QString kBankPresetName = QStringLiteral("BankPreset%1");
// The start of the message shown when the factory bank cannot be read; the
// reader's own error text follows it.
inline const QString kBankPresetError = QStringLiteral("Bank Preset : ");

// Shown when a bank file to open is not there (a name mistyped on the
// command line of a first or a second start); %1 is the file, written as
// this system writes paths. The second line is the bank reader's own.
inline const QString kFileNotFoundMessage = QStringLiteral("Failed to open \"%1\".\r\nFile was not found.");

// ---- the plug-in database -------------------------------------------------
// Shown when a scan's database could not be written (a full disk, a
// read-only folder); %1 is the file, which keeps what it held.
inline const QString kDatabaseNotSavedMessage =
    QStringLiteral("The VSTi database could not be saved to\r\n%1\r\nThe plug-ins found in this scan are not "
                   "kept for the next start.");

// ---- settings -------------------------------------------------------------
inline const QString kSettingsOrganization = QStringLiteral("Zorvik");
inline const QString kSettingsApplication = QStringLiteral("TARV3_TARV5RemoteEditor");
inline const QString kSettingPortName = QStringLiteral("PortName");
inline const QString kSettingDawName = QStringLiteral("DAWName");
inline const QString kSettingWorkingFolder = QStringLiteral("WorkingFolder");
inline const QString kSettingWindowX = QStringLiteral("WindowX");
inline const QString kSettingWindowY = QStringLiteral("WindowY");
inline const QString kSettingWindowShrink = QStringLiteral("WindowShrink");
inline const QString kSettingWindowOnTop = QStringLiteral("WindowOnTop");

// ---- MIDI ports -------------------------------------------------------------
// Entry 0 of the port-name list: no keyboard chosen.
inline const QString kNotAssignedPort = QStringLiteral("Not Assigned");
// "<port number>;<port name>" in the port lists of the MIDI layer.
inline const QString kPortEntrySeparator = QStringLiteral(";");
// "<device name>-<own number>": the last "-" of a port name.
inline const QString kPortSuffixSeparator = QStringLiteral("-");
// A device whose name this finds is a keyboard the editor can talk to. The
// maker's name starts with a capital, its other letters may be of either
// case; the model and the blank before it must match exactly.
inline const QString kPortNamePattern = QStringLiteral(".*Z[Oo][Rr][Vv][Ii][Kk]\\ TARV3\\/TARV5.*");
inline const QString kPortNotFoundMessage = QStringLiteral(" MIDI port is not found.");

// ---- images -------------------------------------------------------------------
inline const QString kMainBackground = QStringLiteral(":/images/tarv_bak_1.png");
inline const QString kMainBackgroundSmall = QStringLiteral(":/images/tarv_bak_s.png");

// ---- menus: texts and shortcuts (an empty key is no shortcut) -------------------
inline const QString kMenuFile = QStringLiteral("&File");
inline const QString kActionNew = QStringLiteral("&New");
inline const QString kKeyNew = QStringLiteral("Ctrl+N");
inline const QString kActionOpen = QStringLiteral("&Open...");
inline const QString kKeyOpen = QStringLiteral("Ctrl+O");
inline const QString kActionSave = QStringLiteral("&Save");
inline const QString kKeySave = QStringLiteral("Ctrl+S");
inline const QString kActionSaveAs = QStringLiteral("Save &As...");
inline const QString kKeySaveAs = QString();
inline const QString kActionImportTemplate = QStringLiteral("&Import Template...");
inline const QString kKeyImportTemplate = QStringLiteral("Ctrl+I");
inline const QString kActionSetup = QStringLiteral("Set&up");
inline const QString kKeySetup = QString();
inline const QString kMenuVSTiDatabase = QStringLiteral("&VSTi Database");
inline const QString kActionFullScan = QStringLiteral("&Full Scan");
inline const QString kKeyFullScan = QString();
inline const QString kActionUpdate = QStringLiteral("&Update");
inline const QString kKeyUpdate = QString();

inline const QString kMenuEdit = QStringLiteral("&Edit");
inline const QString kActionCopy = QStringLiteral("&Copy");
inline const QString kKeyCopy = QStringLiteral("Ctrl+C");
inline const QString kActionPaste = QStringLiteral("&Paste");
inline const QString kKeyPaste = QStringLiteral("Ctrl+V");
inline const QString kActionInitializeTemplate = QStringLiteral("Initialize Template");
inline const QString kKeyInitializeTemplate = QString();
inline const QString kActionResetToStoredData = QStringLiteral("Reset to Stored Data");
inline const QString kKeyResetToStoredData = QString();
inline const QString kActionResetToOriginalData = QStringLiteral("Reset to Original Data at Startup");
inline const QString kKeyResetToOriginalData = QString();
inline const QString kActionResetToFactorySettings = QStringLiteral("Reset to Factory Settings");
inline const QString kKeyResetToFactorySettings = QString();

inline const QString kMenuHelp = QStringLiteral("&Help");
inline const QString kActionManual = QStringLiteral("&Manual");
inline const QString kKeyManual = QStringLiteral("F1");
inline const QString kActionAbout = QStringLiteral("&About");
inline const QString kKeyAbout = QString();
