#include <QTest>
class TestSetupPanel : public QObject { Q_OBJECT };
QTEST_MAIN(TestSetupPanel)
#include "tst_setuppanel.moc"
