#include "app/PortList.h"

#include "dialog/CComboBox.h"
#include "serial/DeviceMonitor.h"
#include "serial/Endpoint.h"
#include "serial/PortDiscovery.h"
#include "settings/ConfigFile.h"
#include "settings/RecentEndpoints.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSocketNotifier>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// What an entry shows: "ttyUSB0 (CH340)" when the system knows the device, a simulator's
// published port by its own name ("ktq-sim0 (模拟器)") rather than a path in a runtime
// folder, anything else as it is named.
QString EntryText(const PortDiscovery& discovery, const std::string& name)
{
    const QString device = QString::fromStdString(name);
    if (Endpoint::LooksNetwork(name))
        return QCoreApplication::translate("PortList", "%1 (网络)").arg(device);
    const std::filesystem::path path(name);
    if (path.is_absolute() && path.parent_path() == std::filesystem::path(PortDiscovery::SimDirectory()))
        return QCoreApplication::translate("PortList", "%1 (模拟器)").arg(QString::fromStdString(path.filename().string()));
    const std::string what = discovery.Describe(name);
    return what.empty() ? device : QStringLiteral("%1 (%2)").arg(device, QString::fromStdString(what));
}

// The dropped list is as wide as its widest entry, however narrow the box.
void WidenDropDown(QComboBox* box)
{
    if (!box)
        return;
    QAbstractItemView* view = box->view();
    int widest = 0;
    for (int k = 0; k < box->count(); ++k)
        widest = qMax(widest, view->fontMetrics().horizontalAdvance(box->itemText(k)));
    const int chrome = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width() + 24;
    view->setMinimumWidth(qMax(box->width(), widest + chrome));
}

} // namespace

PortList::PortList(CComboBox& box) : m_box(box) {}

PortList::~PortList()
{
    StopWatching();
}

void PortList::Watch(QObject* context, std::function<void()> changed)
{
    m_monitor = std::make_unique<DeviceMonitor>();
    if (m_monitor->fd() < 0)
        return;
    m_notifier = new QSocketNotifier(m_monitor->fd(), QSocketNotifier::Read, context);
    QObject::connect(m_notifier, &QSocketNotifier::activated, context,
                     [this, changed = std::move(changed)] {
                         if (m_monitor->Drain())
                             changed();
                     });
}

void PortList::StopWatching()
{
    delete m_notifier;
    m_notifier = nullptr;
    m_monitor.reset();
}

void PortList::Fill()
{
    std::vector<std::string> present, free, held;
    const PortDiscovery discovery;
    discovery.Enumerate(present, free, held);
    for (const std::string& name : free) {
        // The entry's value is what opens.
        const int index = m_box.AddString(EntryText(discovery, name));
        m_box.SetItemValue(index, QString::fromStdString(name));
    }
    // After the serial ports: the gateways that opened last.
    for (const std::string& endpoint : RecentEndpoints::Load(ConfigFile::PathOf(RecentEndpoints::kFileName))) {
        const int index = m_box.AddString(EntryText(discovery, endpoint));
        m_box.SetItemValue(index, QString::fromStdString(endpoint));
    }
    WidenDropDown(m_box.Combo());
}

void PortList::Refresh(const QString& openPort)
{
    // What the box shows now is the user's: a typed name is kept as typed.
    const QString typed = m_box.GetCurSel() < 0 ? m_box.GetWindowText().trimmed() : QString();
    for (int k = m_box.GetCount() - 1; k >= 0; --k)
        m_box.DeleteString(k);
    Fill();
    const int chosen = m_chosen.isEmpty() ? -1 : Find(m_chosen);
    if (chosen >= 0)
        m_box.SetCurSel(chosen);
    else if (!typed.isEmpty())
        m_box.SetWindowText(typed);
    else if (!openPort.isEmpty())
        m_box.SetWindowText(openPort);
    else if (!m_chosen.isEmpty())
        m_box.SetWindowText(m_chosen); // gone for now: still what "打开串口" is to open
    else
        m_box.SetCurSel(0);
    ShowStart();
}

void PortList::ShowStart()
{
    QComboBox* combo = m_box.Combo();
    if (!combo)
        return;
    // A long entry is read from its beginning ("ktq-sim0 (模拟器)", not "sim0 (模拟器)"),
    // and whole in the tooltip and the drop-down.
    if (QLineEdit* edit = combo->lineEdit())
        edit->setCursorPosition(0);
    combo->setToolTip(combo->currentText());
}

int PortList::Find(const QString& port) const
{
    for (int i = 0; i < m_box.GetCount(); ++i) {
        const QString value = m_box.GetItemValue(i);
        if (!value.isEmpty() && (value == port || QStringLiteral("/dev/") + value == port ||
                                 value == QStringLiteral("/dev/") + port))
            return i;
        // A simulator's published name, as the shell takes it: dalvex ktq-sim0.
        const QString sims = QString::fromStdString(PortDiscovery::SimDirectory()) + QLatin1Char('/');
        if (!port.contains(QLatin1Char('/')) && value == sims + port)
            return i;
    }
    return -1;
}

void PortList::Select(const QString& port)
{
    const int index = Find(port);
    if (index >= 0)
        m_box.SetCurSel(index);
    else
        m_box.SetWindowText(port);
    ShowStart();
}

QString PortList::PortToOpen() const
{
    // A listed entry opens its device; a typed name is the port to open, listed or not.
    const int index = m_box.GetCurSel();
    if (index >= 0 && !m_box.GetItemValue(index).isEmpty())
        return m_box.GetItemValue(index);
    return m_box.GetWindowText().trimmed();
}

void PortList::Retranslate()
{
    QComboBox* box = m_box.Combo();
    if (!box)
        return;
    const PortDiscovery discovery;
    for (int k = 0; k < box->count(); ++k) {
        // A shown entry keeps being shown under its new name; typed text stays.
        const QString before = box->currentText();
        const bool shown = box->currentIndex() == k && before == box->itemText(k);
        box->setItemText(k, EntryText(discovery, m_box.GetItemValue(k).toStdString()));
        box->setEditText(shown ? box->itemText(k) : before);
    }
}

void PortList::EntryPicked()
{
    const int index = m_box.GetCurSel();
    if (index >= 0)
        m_chosen = m_box.GetItemValue(index);
    ShowStart();
}

void PortList::Opened(const QString& port)
{
    m_chosen = port;
    const auto endpoint = Endpoint::Parse(port.toStdString()).endpoint;
    if (!endpoint || !endpoint->IsNetwork())
        return;
    const std::string path = ConfigFile::PathOf(RecentEndpoints::kFileName);
    std::string reason;
    if (path.empty() || !RecentEndpoints::Add(path, endpoint->Text(), reason))
        return; // only a convenience: the port is open all the same
    // Listed from now on, under the spelling it is kept by.
    const QString text = m_box.GetWindowText();
    const int index = m_box.GetCurSel();
    for (int k = m_box.GetCount() - 1; k >= 0; --k)
        m_box.DeleteString(k);
    Fill();
    const int found = Find(port);
    if (found >= 0)
        m_box.SetCurSel(found);
    else if (index < 0 || text != m_box.GetWindowText())
        m_box.SetWindowText(text);
}
