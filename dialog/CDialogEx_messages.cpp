// Message routing: control notifications to the handlers of the message map, and the
// messages other threads send or post to the dialog.

#include "dialog/CDialogEx.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

namespace {

// Reserves an event type at program start, so event() can tell posted messages from the toolkit's
// own events.
const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A queued message; its bytes die with it unless a handler takes them.
class PostedMessage : public QEvent {
public:
    PostedMessage(UINT message, std::unique_ptr<std::uint8_t[]> bytes, LPARAM lParam)
        : QEvent(kPostedMessageEvent), m_message(message), m_bytes(std::move(bytes)), m_lParam(lParam)
    {
    }
    UINT m_message;
    std::unique_ptr<std::uint8_t[]> m_bytes;
    LPARAM m_lParam;
};

} // namespace

const AFX_MSGMAP_ENTRY* CDialogEx::GetMessageMap() const
{
    // Holds just the end marker, so the loops over the map find no entry.
    static const AFX_MSGMAP_ENTRY map[] = {END_MESSAGE_MAP()};
    return map;
}

// Connects the map's entries to the built controls, which must exist by now: an entry whose id
// yields no widget of the expected class is passed over. Call it once per dialog, since a second
// call would add second connections and run each handler twice.
void CDialogEx::RouteMessageMap()
{
    for (const AFX_MSGMAP_ENTRY* e = GetMessageMap(); e && e->kind != AFX_MSGMAP_ENTRY::End; ++e) {
        QWidget* w = GetDlgItem(e->id);
        if (e->kind == AFX_MSGMAP_ENTRY::Command && e->code == BN_CLICKED) {
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                connect(b, &QAbstractButton::clicked, this, [this, f = e->pfn] { (this->*f)(); });
        } else if (e->kind == AFX_MSGMAP_ENTRY::Command && e->code == CBN_SELCHANGE) {
            // Only a choice by the user notifies; selecting from code does not.
            if (auto* c = qobject_cast<QComboBox*>(w))
                connect(c, &QComboBox::activated, this, [this, f = e->pfn] { (this->*f)(); });
        } else if (e->kind == AFX_MSGMAP_ENTRY::Notify && e->code == NM_CLICK) {
            if (auto* l = qobject_cast<QLabel*>(w))
                connect(l, &QLabel::linkActivated, this, [this, f = e->pfnNotify, id = e->id] {
                    // The header and the result live on the stack for this one call, so a handler
                    // must not keep their addresses. The result is not read afterwards.
                    NMHDR hdr{id, NM_CLICK};
                    LRESULT result = 0;
                    (this->*f)(&hdr, &result);
                });
        }
    }
}

// Runs the first matching handler directly, on the calling thread, and returns its result; without
// a match the answer is 0.
LRESULT CDialogEx::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    for (const AFX_MSGMAP_ENTRY* e = GetMessageMap(); e && e->kind != AFX_MSGMAP_ENTRY::End; ++e)
        if (e->kind == AFX_MSGMAP_ENTRY::Message && e->message == message)
            return (this->*(e->pfnMessage))(wParam, lParam);
    return 0;
}

void CDialogEx::PostMessage(UINT message, std::unique_ptr<std::uint8_t[]> bytes, LPARAM lParam)
{
    // The event queue takes ownership of the event and may be posted to from another thread; the
    // handler runs later, in the dialog's own thread.
    QCoreApplication::postEvent(this, new PostedMessage(message, std::move(bytes), lParam));
}

bool CDialogEx::event(QEvent* event)
{
    if (event->type() != kPostedMessageEvent)
        return QDialog::event(event);
    // The cast relies on the type test above, as PostedMessage alone is created with this type.
    auto* m = static_cast<PostedMessage*>(event);
    for (const AFX_MSGMAP_ENTRY* e = GetMessageMap(); e && e->kind != AFX_MSGMAP_ENTRY::End; ++e) {
        // The bytes are released only on a match; otherwise the event's destructor frees them. The
        // search must end at the first match, because a second handler would receive a null
        // pointer.
        if (e->kind == AFX_MSGMAP_ENTRY::Message && e->message == m->m_message) {
            // The handler takes the bytes over.
            const auto wParam = reinterpret_cast<WPARAM>(m->m_bytes.release());
            (this->*(e->pfnMessage))(wParam, m->m_lParam);
            break;
        }
    }
    return true;
}
