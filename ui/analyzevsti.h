#pragma once
// Stand-in for the plug-in analysis panel: an empty panel of the form's
// size and background, built with the host to analyse. It analyses
// nothing; finish() (or Escape) ends it as the real panel ends a scan: it
// reports finished() and closes. It comes with its own panel.

#include "ui/editoroverlap.h"

#include <QString>

class AnalyzeVSTi : public EditorOverlap
{
    Q_OBJECT

public:
    AnalyzeVSTi(EditorMainWindow *mainWindow, const QString &dawName);

    QString dawName() const { return m_dawName; }

public slots:
    void finish();

signals:
    void finished();

private:
    QString m_dawName;
};
