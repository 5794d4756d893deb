#pragma once
// The port box's list: the ports that can be opened now, each entry showing what the
// system knows of it and keeping the device it opens; the port the user chose, kept
// across refreshes; and the watch on serial devices coming and going.

#include <QString>

#include <functional>
#include <memory>

class CComboBox;
class DeviceMonitor;
class QObject;
class QSocketNotifier;

class PortList {
public:
    explicit PortList(CComboBox& box);
    ~PortList();
    PortList(const PortList&) = delete;
    PortList& operator=(const PortList&) = delete;

    // Starts watching (before the first fill, so that nothing plugged in meanwhile is
    // missed): `changed` runs on `context`'s thread whenever devices come or go.
    void Watch(QObject* context, std::function<void()> changed);
    void StopWatching();

    // Appends the ports that can be opened now.
    void Fill();
    // Fills the list again, never choosing for the user: the chosen port stays chosen
    // while it is listed and is chosen again when it comes back; a typed name stays; else
    // `openPort` (the port open now, never shown beside another entry), else the chosen
    // port's name though it is gone; the first entry only when nothing was chosen.
    void Refresh(const QString& openPort);

    // The list entry that opens `port` (a name or its /dev path), or -1.
    int Find(const QString& port) const;
    // Selects the entry of `port`, or types it into the box when none is.
    void Select(const QString& port);
    // What the box asks to open: a listed entry's device, or the typed name.
    QString PortToOpen() const;

    // The user's choice (or the port opened last) that refreshes keep.
    void Choose(const QString& port) { m_chosen = port; }
    // A port opened: chosen, and a network endpoint joins the recent ones (settings folder).
    void Opened(const QString& port);
    // The entries' texts again, in the language the windows speak now.
    void Retranslate();
    // The user picked an entry from the list.
    void EntryPicked();
    // The box shows the beginning of its entry, and the whole in its tooltip.
    void ShowStart();

private:
    CComboBox& m_box;
    QString m_chosen;
    std::unique_ptr<DeviceMonitor> m_monitor;
    QSocketNotifier* m_notifier = nullptr;
};
