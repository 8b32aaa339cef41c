// The template page's four choosers: the template list, the plug-in list,
// the parameter tree and the CC list. Each is built anew on every opening
// and writes its choice through the page's bound controls, so the usual
// write path stores it, marks the file as edited and sends it while online.
// The popup reads out the chosen row before it goes (it deletes itself).

#include "ui/editortemplate.h"

#include "ui/appsupport.h"
#include "ui/ccnames.h"
#include "ui/editormainwindow.h"

#include "remotemem/memaddress.h"
#include "widgets/cpopuplist.h"
#include "widgets/cpopuptree.h"
#include "widgets/csimplenotifier.h"
#include "widgets/editorfonts.h"

#include <QFontMetrics>
#include <QHash>
#include <QRegularExpression>

namespace {

constexpr int kRowHeight = 11;
constexpr int kMaxPluginRows = 25;
constexpr int kTemplateNameLength = 13;
constexpr int kTemplateRowWidth = 138;
const QString kTrackControl = QStringLiteral("Track Control");

// The global rectangle of the anchor, placed at offset in it.
QRect anchorRect(const QWidget *anchor, QPoint offset)
{
    return QRect(anchor->mapToGlobal(offset), anchor->size());
}

// A plug-in name as a template name: its first 13 characters, without the
// blank that may end them.
QString templateNameFor(const QString &plugin)
{
    QString name = plugin.left(kTemplateNameLength);
    name.replace(QRegularExpression(QStringLiteral(" $")), QString());
    return name;
}

// Places the entries under top as group rows and leaf rows; groups are
// looked up by their path (names joined with "\n") in groups.
void addParameterRows(QTreeWidgetItem *top, const QList<ParameterEntry> &entries, bool expandGroups,
                      QHash<QTreeWidgetItem *, QString> &leaves, const QString &current,
                      QTreeWidgetItem **currentItem)
{
    QHash<QString, QTreeWidgetItem *> groups;
    for (const ParameterEntry &entry : entries) {
        if (entry.namePath.isEmpty())
            continue;
        QTreeWidgetItem *parent = top;
        QStringList path;
        for (int i = 0; i < entry.namePath.size() - 1; ++i) {
            path << entry.namePath.at(i);
            const QString key = path.join(QLatin1Char('\n'));
            QTreeWidgetItem *group = groups.value(key);
            if (!group) {
                group = new QTreeWidgetItem(parent, QStringList(entry.namePath.at(i)));
                group->setExpanded(expandGroups);
                groups.insert(key, group);
            }
            parent = group;
        }
        auto *leaf = new QTreeWidgetItem(parent, QStringList(entry.namePath.last()));
        leaves.insert(leaf, entry.remoteNumber);
        if (entry.remoteNumber == current)
            *currentItem = leaf;
    }
}

} // namespace

void EditorTemplate::popupTemplate()
{
    auto *popup = new CPopupList(this);
    popup->resize(140, 552);
    CPopupListWidget *list = popup->listWidget;
    if (m_mainWindow)
        list->setFont(m_mainWindow->font());
    list->setGridSize(QSize(kTemplateRowWidth, kRowHeight));
    list->setResizeMode(QListView::Adjust);
    const QFontMetrics metrics(withoutAntialiasing(list->font())); // as the style draws the rows
    for (int i = 0; i < MemAddress::TemplateCount; ++i) {
        const QString number = i < 9 ? QString::asprintf("  %d : ", i + 1) : QString::asprintf("%d : ", i + 1);
        m_templateNameNotifier->setAddressIndex(i, 1);
        // The list lays out every row whole at every paint.
        const int nameWidth = kTemplateRowWidth - metrics.horizontalAdvance(number);
        list->addItem(number + visiblePart(m_templateNameNotifier->getString(), list, nameWidth));
    }
    list->setCurrentRow(currentTemplateNumber());
    QListWidgetItem *chosen = popup->exec(anchorRect(btnTemplate, QPoint(0, 0)));
    if (!chosen)
        return;
    btnTemplateNumber->setValue(list->row(chosen));
    btnTemplate->setFocus(Qt::OtherFocusReason);
}

void EditorTemplate::popupVSTiName()
{
    if (!m_mainWindow)
        return;
    const VSTiInfo &info = m_mainWindow->info();
    const QStringList names = info.vstiNames();
    auto *popup = new CPopupList(this);
    const int rows = qMin(int(names.size()), kMaxPluginRows);
    popup->resize(160, rows * kRowHeight + 2);
    CPopupListWidget *list = popup->listWidget;
    list->setFont(m_mainWindow->font());
    list->setGridSize(QSize(158, kRowHeight));
    list->setResizeMode(QListView::Adjust);
    const QString previous = info.fullName(editVSTiName->text());
    int currentRow = -1;
    for (int i = 0; i < names.size(); ++i) {
        list->addItem(names.at(i));
        if (names.at(i) == previous)
            currentRow = i;
    }
    if (currentRow >= 0)
        list->setCurrentRow(currentRow);
    QListWidgetItem *chosen = popup->exec(anchorRect(btnVSTiName, QPoint(0, 0)));
    if (!chosen)
        return;
    const QString plugin = chosen->text();
    // The template is named after its plug-in until the user names it.
    const QString templateName = editTemplateName->text();
    if (templateName.isEmpty() || templateName == templateNameFor(previous))
        editTemplateName->setText(templateNameFor(plugin));
    editVSTiName->setText(VSTiInfo::shortName(plugin));
    btnVSTiName->setFocus(Qt::OtherFocusReason);
}

void EditorTemplate::popupRemoteControlParameter(QWidget *anchor, QPoint offset)
{
    if (!m_mainWindow)
        return;
    if (!anchor)
        anchor = btnRemoteControlParameter;
    const VSTiInfo &info = m_mainWindow->info();
    const QString plugin = info.fullName(editVSTiName->text());
    const QString current = m_currentRemoteNotifier->getString();

    auto *popup = new CPopupTree(this);
    popup->resize(200, 277);
    CPopupTreeWidget *tree = popup->treeWidget;
    tree->setFont(m_mainWindow->font());
    QHash<QTreeWidgetItem *, QString> leaves;
    QTreeWidgetItem *currentItem = nullptr;
    auto *host = new QTreeWidgetItem(tree, QStringList(kTrackControl));
    addParameterRows(host, info.hostParameters(), true, leaves, current, &currentItem);
    const QList<ParameterEntry> own = info.parametersOf(plugin);
    if (own.isEmpty()) {
        host->setExpanded(true);
    } else {
        auto *top = new QTreeWidgetItem(tree, QStringList(plugin));
        top->setExpanded(true);
        addParameterRows(top, own, false, leaves, current, &currentItem);
    }
    if (currentItem)
        tree->setCurrentItem(currentItem);

    QTreeWidgetItem *chosen = popup->exec(anchorRect(anchor, offset));
    if (!chosen || !leaves.contains(chosen))
        return;
    m_currentRemoteNotifier->setString(leaves.value(chosen));
    btnRemote->click();
    anchor->setFocus(Qt::OtherFocusReason);
}

void EditorTemplate::popupRemoteControlParameter(QWidget *anchor)
{
    popupRemoteControlParameter(anchor, QPoint(0, 0));
}

void EditorTemplate::popupRemoteControlParameter() { popupRemoteControlParameter(nullptr, QPoint(0, 0)); }

void EditorTemplate::popupCCNumberAndDisplayName(QWidget *anchor, QPoint offset)
{
    if (!anchor)
        anchor = btnCCNumberAndDisplayName;
    auto *popup = new CPopupList(this);
    popup->resize(170, 277);
    CPopupListWidget *list = popup->listWidget;
    if (m_mainWindow)
        list->setFont(m_mainWindow->font());
    list->setGridSize(QSize(150, kRowHeight));
    QHash<QListWidgetItem *, int> numbers;
    for (int n = 0; n < kCCNumberCount; ++n) {
        QString row = QStringLiteral("%1 : %2").arg(n).arg(ccLongName(n));
        // The numbers line up.
        if (n < 10)
            row.prepend(QStringLiteral("    "));
        else if (n < 100)
            row.prepend(QStringLiteral("  "));
        auto *item = new QListWidgetItem(row, list);
        numbers.insert(item, n);
    }
    list->setCurrentRow(txtCCNumber->value());
    QListWidgetItem *chosen = popup->exec(anchorRect(anchor, offset));
    if (!chosen || !numbers.contains(chosen))
        return;
    const int n = numbers.value(chosen);
    editDisplayName->setText(ccShortName(n));
    txtCCNumber->setValue(n);
    btnCC->click();
    anchor->setFocus(Qt::OtherFocusReason);
}

void EditorTemplate::popupCCNumberAndDisplayName(QWidget *anchor)
{
    popupCCNumberAndDisplayName(anchor, QPoint(0, 0));
}

void EditorTemplate::popupCCNumberAndDisplayName() { popupCCNumberAndDisplayName(nullptr, QPoint(0, 0)); }
