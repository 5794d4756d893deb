// Building a dialog's controls from its template: the font and its dialog base units,
// the window's frame, and one widget per control placed in dialog units.

#include "dialog/CDialogEx.h"

#include "dialog/Accessibility.h"
#include "dialog/BuddyClick.h"
#include "dialog/DialogResources.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <vector>

namespace {

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Another font or language than the one the layout was made for may need more room: a
// one-line text grows to the right and down rather than being cut, within the window.
void GrowToFit(const QWidget* control, QRect& r, const QRect& client)
{
    const QSize need = control->sizeHint();
    if (need.width() > r.width())
        r.setWidth(qMin(need.width(), client.width() - r.x()));
    if (need.height() > r.height())
        r.setHeight(qMin(need.height(), client.height() - r.y()));
}

QWidget* MakeGroupBox(const QString& text, int baseX, int baseY, QWidget* parent)
{
    auto* g = new QGroupBox(text, parent);
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The frame's top line runs through the middle of the title, as the layout assumes;
    // the toolkit's own style puts the title above the frame.
    g->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                                    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: "
                                    "top left; left: %2px; padding: 0 2px; }")
                         .arg(baseY / 2)
                         .arg(baseX));
    return g;
}

// A link takes Tab twice (the label, then its address inside), but Shift+Tab once: a
// label's own way back from its address leads into it again, and the ring would stop.
class LinkLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    bool focusNextPrevChild(bool next) override
    {
        return next ? QLabel::focusNextPrevChild(true) : QWidget::focusNextPrevChild(false);
    }
};

QWidget* MakeLink(const QString& text, QWidget* parent)
{
    auto* s = new LinkLabel(parent);
    s->setTextFormat(Qt::RichText);
    s->setProperty("linkText", text);
    CDialogEx::ShowLink(s);
    s->setOpenExternalLinks(false);
    s->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    s->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return s;
}

QWidget* MakeComboBox(const DlgControl& c, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->setMaxVisibleItems(30);
    if (c.items)
        for (const char* const* item = c.items; *item; ++item)
            combo->addItem(DialogResources::Text(*item));
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    return combo;
}

QWidget* MakeEdit(const DlgControl& c, QWidget* parent)
{
    if (!(c.style & kMultiline)) {
        auto* e = new QLineEdit(parent);
        e->setReadOnly(c.style & kReadOnly);
        return e;
    }
    auto* e = new QPlainTextEdit(parent);
    e->setTabChangesFocus(true);
    e->setReadOnly(c.style & kReadOnly);
    if (c.style & kAutoHScroll) {
        e->setLineWrapMode(QPlainTextEdit::NoWrap);
        e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        e->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
    e->setVerticalScrollBarPolicy((c.style & kVScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (c.style & kStaticEdge)
        e->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    return e;
}

} // namespace

void CDialogEx::ShowLink(QLabel* link)
{
    // In the palette's link colour, unless a dark window would swallow it.
    const QPalette& p = link->palette();
    const QColor color = Accessibility::Readable(p.color(QPalette::Link), p.color(QPalette::Window),
                                                 p.color(QPalette::WindowText), 4.5);
    const QString text = link->property("linkText").toString().toHtmlEscaped();
    link->setText(QStringLiteral("<a href=\"%1\" style=\"color: %3\">%2</a>").arg(text, text, color.name()));
}

QRect CDialogEx::MapDialogRect(int x, int y, int cx, int cy) const
{
    // The system's rule: x * baseX / 4 and y * baseY / 8, rounded.
    auto mx = [this](int v) { return (v * m_baseX + 2) / 4; };
    auto my = [this](int v) { return (v * m_baseY + 4) / 8; };
    return QRect(mx(x), my(y), mx(cx), my(cy));
}

void CDialogEx::BuildControls(const DlgTemplate& t)
{
    QFont font(Utf8(t.fontFamily));
    font.setPointSize(t.pointSize);
    font.setWeight(t.bold ? QFont::Bold : QFont::Normal);
    setFont(font);

    // Base units from the font actually used (the named family may be missing and
    // replaced): the average width of the 52 Latin letters, and the full height.
    const QFontMetrics fm(font);
    const int alphabet =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (alphabet / 26 + 1) / 2;
    m_baseY = fm.height();

    m_template = &t;
    setWindowTitle(DialogResources::Text(t.caption));
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.minimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    const QRect client = MapDialogRect(0, 0, t.cx, t.cy);
    setFixedSize(client.size());

    std::vector<QWidget*> groups;
    for (std::size_t k = 0; k < t.count; ++k) {
        const DlgControl& c = t.controls[k];
        QWidget* w = BuildControl(c, client);
        m_built.emplace_back(&c, w);
        if (c.kind == CtlKind::GroupBox)
            groups.push_back(w);
        w->setFocusPolicy((c.style & kTabStop) ? Qt::StrongFocus : Qt::NoFocus);
        // The id is how the program finds a control, never what a person hears.
        if (c.id >= 0) {
            w->setObjectName(QString::number(c.id));
            m_items[c.id] = w;
        }
        if (k > 0)
            LinkLabel(t.controls[k - 1], m_built[k - 1].second, c, w);
    }
    NameLabelledControls();
    // Frames stay behind the controls they surround.
    for (QWidget* g : groups)
        g->lower();
}

void CDialogEx::LinkLabel(const DlgControl& before, QWidget* label, const DlgControl& c, QWidget* w)
{
    // As in any dialog template, the text placed right before a box in the template is
    // its label: a static becomes its buddy (a click on it focuses the box), a titled
    // frame names it. Buttons, check boxes and links carry their own text.
    if (!(c.style & kTabStop) || (c.kind != CtlKind::ComboBox && c.kind != CtlKind::Edit))
        return;
    if (before.kind == CtlKind::Static)
        BuddyClick::Link(static_cast<QLabel*>(label), w);
    else if (before.kind != CtlKind::GroupBox || !before.text || !*before.text)
        return;
    m_labelled.emplace_back(label, w);
}

void CDialogEx::NameLabelledControls()
{
    for (const auto& [label, control] : m_labelled) {
        const QString text = qobject_cast<QGroupBox*>(label) ? static_cast<QGroupBox*>(label)->title()
                                                            : static_cast<QLabel*>(label)->text();
        control->setAccessibleName(Accessibility::NameFromLabel(text));
    }
}

QWidget* CDialogEx::BuildControl(const DlgControl& c, const QRect& client)
{
    QRect r = MapDialogRect(c.x, c.y, c.cx, c.cy);
    QWidget* w = nullptr;
    switch (c.kind) {
    case CtlKind::GroupBox:
        w = MakeGroupBox(QString(), m_baseX, m_baseY, this);
        break;
    case CtlKind::Static: {
        auto* s = new QLabel(this);
        s->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        s->setTextFormat(Qt::PlainText);
        w = s;
        break;
    }
    case CtlKind::Link:
        w = MakeLink(Utf8(c.text), this); // an address, the same in every language
        GrowToFit(w, r, client);
        break;
    case CtlKind::Picture: {
        auto* s = new QLabel(this);
        const QPixmap pm = DialogResources::Bitmap(c.bitmap);
        s->setPixmap(pm);
        r.setSize(pm.size()); // a bitmap is shown at its own size
        w = s;
        break;
    }
    case CtlKind::ComboBox:
        w = MakeComboBox(c, this);
        // The template's height is that of the dropped list; the box itself is one line.
        r.setHeight(qMin(w->sizeHint().height(), MapDialogRect(0, 0, 0, 14).height()));
        break;
    case CtlKind::PushButton: {
        auto* b = new QPushButton(this);
        b->setAutoDefault(false);
        w = b;
        break;
    }
    case CtlKind::CheckBox:
        w = new QCheckBox(this);
        break;
    case CtlKind::Edit:
        w = MakeEdit(c, this);
        break;
    }
    w->setGeometry(r);
    ApplyText(c, w, client);
    return w;
}

void CDialogEx::ApplyText(const DlgControl& c, QWidget* w, const QRect& client)
{
    const QString text = DialogResources::Text(c.text);
    QRect r = MapDialogRect(c.x, c.y, c.cx, c.cy);
    switch (c.kind) {
    case CtlKind::GroupBox:
        static_cast<QGroupBox*>(w)->setTitle(text);
        break;
    case CtlKind::Static: {
        static_cast<QLabel*>(w)->setText(text);
        GrowToFit(w, r, client);
        // A line longer than the window is wide (a translation, say) widens the window
        // rather than being cut at its edge.
        const int need = w->sizeHint().width();
        if (need > r.width()) {
            r.setWidth(need);
            const int margin = qMin(r.x(), MapDialogRect(0, 0, 7, 0).width());
            if (r.right() + 1 + margin > width())
                setFixedWidth(r.right() + 1 + margin);
        }
        w->setGeometry(r);
        break;
    }
    case CtlKind::PushButton:
    case CtlKind::CheckBox: {
        auto* b = static_cast<QAbstractButton*>(w);
        b->setText(text);
        // A button keeps its template height; only its width follows a longer text. Not
        // the style's size hint: it gives a push button a minimum width the layout
        // never had.
        const int need = c.kind == CtlKind::CheckBox
            ? b->sizeHint().width()
            : b->fontMetrics().horizontalAdvance(text) + m_baseX;
        if (need > r.width())
            r.setWidth(qMin(need, client.width() - r.x()));
        w->setGeometry(r);
        break;
    }
    case CtlKind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(w);
        int k = 0;
        for (const char* const* item = c.items; item && *item && k < combo->count(); ++item, ++k) {
            // A shown item keeps being shown under its new name; typed text stays (the
            // toolkit would put the item's name over it).
            const QString before = combo->currentText();
            const bool shown = combo->currentIndex() == k && before == combo->itemText(k);
            combo->setItemText(k, DialogResources::Text(*item));
            combo->setEditText(shown ? combo->itemText(k) : before);
        }
        break;
    }
    case CtlKind::Link:
    case CtlKind::Picture:
    case CtlKind::Edit:
        break;
    }
}

void CDialogEx::ApplyTemplateTexts()
{
    if (!m_template)
        return;
    setWindowTitle(DialogResources::Text(m_template->caption));
    const QRect client = MapDialogRect(0, 0, m_template->cx, m_template->cy);
    setFixedSize(client.size()); // as the template says, until a text needs more
    for (const auto& [control, widget] : m_built)
        ApplyText(*control, widget, client);
    NameLabelledControls();
}
