/*
 * Shows incoming readings in a window of their own, keeps them in a history and writes them to
 * files on request. A reading is scaled where its channel is mapped, stored, shown beside its
 * check box, added to a running recording and last of all announced to the plot; a failed reply
 * takes the same path without values. The plot also supplies the channel names and units, so it
 * has to learn of a new module type or channel map before labels and header lines are made.
 * Whether a recording runs is simply whether its file is open.
 */
#include "trend/CWaveformDlg.h"

#include "dialog/Accessibility.h"
#include "dialog/BuddyClick.h"
#include "dialog/FileFolder.h"
#include "module/KtqModule.h"
#include "records/CsvRecord.h"
#include "trend/CSampleHistory.h"
#include "trend/CTrendPlot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString CsvValue(double v)
{
    // Same digits as the value boxes of the main window.
    return QString::fromStdString(KtqModule::FormatDisplayed(v));
}

QString CsvLine(const CSampleHistory::Sample& s)
{
    std::vector<std::string> fields{CWaveformDlg::FormatTimestamp(s.timeMs).toStdString()};
    // A failed reply keeps its row and all its columns but leaves them empty, so it cannot be
    // taken for a reading of zero.
    for (double v : s.values)
        fields.push_back(s.gap ? std::string() : KtqModule::FormatDisplayed(v));
    return QString::fromStdString(CsvRecord::Line(fields));
}

QIcon Swatch(const QColor& color)
{
    QPixmap pm(12, 12);
    pm.fill(color);
    return QIcon(pm);
}

} // namespace

// The plot keeps the address of history, which stays put because Impl lives on the heap behind d.
// latest holds scaled values and survives a gap; latestValid tells whether they may be shown.
struct CWaveformDlg::Impl {
    CSampleHistory history;
    int type = 0;
    std::array<double, 8> latest{};
    std::array<std::optional<ChannelScale>, 8> scales; // the mapped channels
    bool latestValid = false;

    CTrendPlot* plot = nullptr;
    std::array<QCheckBox*, 8> checks{};
    QComboBox* range = nullptr;
    QPushButton* pause = nullptr;
    QPushButton* exportImage = nullptr;
    QPushButton* exportCsv = nullptr;
    QPushButton* record = nullptr;
    QLabel* status = nullptr;
    QLabel* rangeLabel = nullptr;
    QGroupBox* channels = nullptr;
    FileFolder folder; // where the file dialogs start

    QFile recordFile;
    QString recordError; // why the last recording write failed
};

CWaveformDlg::CWaveformDlg(QWidget* parent) : QWidget(parent, Qt::Window), d(std::make_unique<Impl>())
{
    // Closing only hides: the history and any recording go on, and the main window stays
    // the one that ends the program.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    // A window of its own to a screen reader, not a filler inside the main one.
    Accessibility::Install();
    Accessibility::SetRole(this, QAccessible::Window);

    // Made before the controls, since the range box and Retranslate read their state from it.
    d->plot = new CTrendPlot(&d->history, this);

    auto* top = new QHBoxLayout;
    top->addWidget(d->rangeLabel = new QLabel(this));
    d->range = new QComboBox(this);
    d->range->setObjectName(QStringLiteral("rangeCombo"));
    // Empty entries in the order of CTrendPlot::Range; Retranslate fills in the texts. They must
    // exist before the index is set, and that index is later cast straight to a Range.
    d->range->addItems({QString(), QString(), QString(), QString()});
    d->range->setCurrentIndex(d->plot->CurrentRange());
    top->addWidget(d->range);
    BuddyClick::Link(d->rangeLabel, d->range);
    d->pause = new QPushButton(this);
    d->pause->setObjectName(QStringLiteral("pauseButton"));
    top->addWidget(d->pause);
    top->addStretch(1);
    d->exportImage = new QPushButton(this);
    d->exportImage->setObjectName(QStringLiteral("exportImageButton"));
    d->exportCsv = new QPushButton(this);
    d->exportCsv->setObjectName(QStringLiteral("exportCsvButton"));
    d->record = new QPushButton(this);
    d->record->setObjectName(QStringLiteral("recordButton"));
    top->addWidget(d->exportImage);
    top->addWidget(d->exportCsv);
    top->addWidget(d->record);

    auto* channels = d->channels = new QGroupBox(this);
    auto* chLayout = new QVBoxLayout(channels);
    for (int ch = 0; ch < 8; ++ch) {
        auto* box = new QCheckBox(channels);
        box->setObjectName(QStringLiteral("channel%1").arg(ch));
        // Ticked before toggled is connected; the plot needs no call, as its mask starts with all
        // channels visible.
        box->setChecked(true);
        box->setIcon(Swatch(CTrendPlot::ChannelColor(ch, palette())));
        chLayout->addWidget(box);
        d->checks[static_cast<std::size_t>(ch)] = box;
        connect(box, &QCheckBox::toggled, this, [this, ch](bool on) { d->plot->SetChannelVisible(ch, on); });
    }
    chLayout->addStretch(1);
    // Wide enough for the longest reading, so the layout does not jump as values change.
    channels->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("AI0: -00000.000 mA")) + 50);

    auto* middle = new QHBoxLayout;
    middle->addWidget(channels);
    middle->addWidget(d->plot, 1);

    d->status = new QLabel(this);
    d->status->setObjectName(QStringLiteral("statusLabel"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addWidget(d->status);
    // Needs every widget it labels in place, so it comes after the last of them.
    Retranslate();
    resize(1040, 560);

    connect(d->range, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            d->plot->SetRange(static_cast<CTrendPlot::Range>(i));
    });
    connect(d->pause, &QPushButton::clicked, this, [this] {
        const bool paused = !d->plot->IsPaused();
        d->plot->SetPaused(paused);
        Retranslate();
    });
    connect(d->exportImage, &QPushButton::clicked, this, [this] {
        AskAndWrite(tr("导出图片"), QStringLiteral("trend-%1.png"), tr("PNG 图片 (*.png)"), tr("导出图片失败"),
                    [this](const QString& path, QString* error) { return ExportImage(path, error); });
    });
    connect(d->exportCsv, &QPushButton::clicked, this, [this] {
        AskAndWrite(tr("导出CSV"), QStringLiteral("trend-%1.csv"), tr("CSV 文件 (*.csv)"), tr("导出CSV失败"),
                    [this](const QString& path, QString* error) { return ExportCsv(path, error); });
    });
    connect(d->record, &QPushButton::clicked, this, [this] {
        // One button both starts and stops; the open file decides which.
        if (IsRecording()) {
            StopRecording();
            return;
        }
        AskAndWrite(tr("开始记录"), QStringLiteral("record-%1.csv"), tr("CSV 文件 (*.csv)"), tr("无法记录"),
                    [this](const QString& path, QString* error) { return StartRecording(path, error); });
    });

    // Gives the plot its type and the check boxes their first texts. The header line at its end
    // goes nowhere, as no recording is open yet.
    SetModuleType(0);
}

// Defined here because unique_ptr needs the complete Impl to delete it. Destroying the QFile
// closes a recording that is still running.
CWaveformDlg::~CWaveformDlg() = default;

// Sets the texts from the current state, so it serves a language change and the pause button
// alike. The check box texts consist of names, numbers and units and are left to UpdateLabels.
void CWaveformDlg::Retranslate()
{
    setWindowTitle(tr("波形显示"));
    d->rangeLabel->setText(tr("时间范围:"));
    d->range->setAccessibleName(Accessibility::NameFromLabel(d->rangeLabel->text()));
    const QString ranges[] = {tr("最近1分钟"), tr("最近10分钟"), tr("最近1小时"), tr("全部")};
    for (int k = 0; k < d->range->count(); ++k)
        d->range->setItemText(k, ranges[k]);
    d->pause->setText(d->plot->IsPaused() ? tr("继续") : tr("暂停"));
    d->exportImage->setText(tr("导出图片"));
    d->exportCsv->setText(tr("导出CSV"));
    d->record->setText(IsRecording() ? tr("停止记录") : tr("开始记录"));
    d->channels->setTitle(tr("通道"));
}

void CWaveformDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    // The swatches are pixmaps made for one palette and do not follow a change between light and
    // dark by themselves.
    if (event->type() == QEvent::PaletteChange)
        for (int ch = 0; ch < 8; ++ch)
            d->checks[static_cast<std::size_t>(ch)]->setIcon(Swatch(CTrendPlot::ChannelColor(ch, palette())));
    QWidget::changeEvent(event);
}

// The common course of every save: propose a name with the current time, ask, remember the folder,
// write, report. The callback returns false and fills in the error text when it fails. An empty
// path means the user cancelled, and then nothing is written, remembered or reported.
void CWaveformDlg::AskAndWrite(const QString& title, const QString& namePattern, const QString& filter,
                               const QString& failure,
                               const std::function<bool(const QString&, QString*)>& write)
{
    const QString name =
        namePattern.arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = QFileDialog::getSaveFileName(this, title, d->folder.FilePath(name), filter);
    // Before the write, so the chosen folder is remembered even when writing fails.
    if (!path.isEmpty())
        d->folder.Used(path);
    QString error;
    if (!path.isEmpty() && !write(path, &error))
        QMessageBox::warning(this, windowTitle(), QStringLiteral("%1: %2").arg(failure, error));
}

void CWaveformDlg::AddSample(const std::array<double, 8>& values)
{
    AddSampleAt(QDateTime::currentMSecsSinceEpoch(), values);
}

void CWaveformDlg::AddGap()
{
    AddGapAt(QDateTime::currentMSecsSinceEpoch());
}

void CWaveformDlg::AddSampleAt(qint64 timeMs, const std::array<double, 8>& readings)
{
    // Kept as drawn: a mapped channel's engineering value.
    std::array<double, 8> values = readings;
    // Scaled once, on the way in: a later change of the channel map does not touch samples already
    // stored.
    for (std::size_t k = 0; k < values.size(); ++k)
        if (d->scales[k])
            values[k] = d->scales[k]->Engineering(readings[k]);
    d->history.Append(timeMs, values);
    d->latest = values;
    d->latestValid = true;
    UpdateLabels();
    // Read back from the history, so a recording and an export format the same stored sample in
    // the same way. This is why Append has to come first.
    if (IsRecording())
        RecordLine(CsvLine(d->history.At(d->history.Size() - 1)));
    d->plot->HistoryChanged();
}

void CWaveformDlg::AddGapAt(qint64 timeMs)
{
    d->history.AppendGap(timeMs);
    d->latestValid = false; // "--", not the last good value nor zero
    UpdateLabels();
    if (IsRecording())
        RecordLine(CsvLine(d->history.At(d->history.Size() - 1)));
    d->plot->HistoryChanged();
}

void CWaveformDlg::SetModuleType(int typeIndex)
{
    // No selection reads as the first type, as the main window's unit labels do.
    d->type = typeIndex >= 0 && typeIndex <= KtqModule::KTQ_4V4I ? typeIndex : KtqModule::KTQ_8I;
    // The plot comes first: the labels and the header line below take their units from it.
    d->plot->SetModuleType(d->type);
    UpdateLabels();
    // The units change from here on: a new header line says so in the file itself.
    RecordLine(CsvHeader());
}

void CWaveformDlg::SetChannels(const std::vector<ChannelEntry>& entries)
{
    // Built from empty and swapped in as a whole, so a channel missing from entries goes back to
    // its plain name, the module's unit and unscaled readings. Channels outside 0 to 7 are
    // skipped, and of two entries for one channel the later wins.
    std::array<std::optional<ChannelScale>, 8> scales;
    std::array<QString, 8> names, units;
    for (const ChannelEntry& e : entries) {
        if (e.channel < 0 || e.channel >= 8)
            continue;
        const auto k = static_cast<std::size_t>(e.channel);
        scales[k] = e.scale;
        names[k] = QString::fromStdString(e.tag);
        // An empty unit makes the plot fall back to the module's, which suits a raw signal only;
        // the others get a dash below.
        units[k] = QString::fromStdString(e.scale.unit);
        // A mapped channel without a unit is still not in the module's unit.
        if (units[k].isEmpty() && e.scale.signal != SignalKind::Raw)
            units[k] = QStringLiteral("—");
    }
    d->scales = scales;
    d->plot->SetChannelLabels(names, units);
    UpdateLabels();
    // The names and units change from here on: a new header line says so in the file.
    RecordLine(CsvHeader());
}

void CWaveformDlg::UpdateLabels()
{
    for (int ch = 0; ch < 8; ++ch) {
        const double v = d->latest[static_cast<std::size_t>(ch)];
        QString text = QStringLiteral("--");
        // Finite values get three decimals, as in the plot's read-out; infinity and NaN are left
        // to FormatDisplayed.
        if (d->latestValid)
            text = std::isfinite(v) ? QString::number(v, 'f', 3) : CsvValue(v);
        d->checks[static_cast<std::size_t>(ch)]->setText(
            QStringLiteral("%1: %2 %3").arg(d->plot->ChannelName(ch), text, d->plot->ChannelUnit(ch)));
    }
}

bool CWaveformDlg::RecordLine(const QString& line)
{
    // Harmless without a recording, so SetModuleType and SetChannels can offer a header line at
    // any time.
    if (!IsRecording())
        return false;
    // The text goes out as given, with no line end added, so it must bring its own.
    const QByteArray bytes = line.toUtf8();
    // Flushed line by line: whatever the window has shown is on disk if the program dies.
    if (d->recordFile.write(bytes) == bytes.size() && d->recordFile.flush())
        return true;
    // Copied before StopRecording closes the file, since closing resets the error. StartRecording
    // also reads this copy.
    d->recordError = d->recordFile.errorString();
    StopRecording();
    // Set after StopRecording, which puts its own message in the label and would overwrite this
    // one.
    d->status->setText(tr("记录出错，已停止: %1").arg(d->recordError));
    return false;
}

void CWaveformDlg::ShowAndRaise()
{
    // show alone would leave a minimised window minimised. raise and activateWindow bring forward
    // one that is open behind others.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

QString CWaveformDlg::FormatTimestamp(qint64 timeMs)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(timeMs);
    // The offset in force at that moment, not today's, so times on either side of a clock change
    // stay distinct.
    const int offset = t.offsetFromUtc();
    // Split without the sign, which is written separately: -12600 s gives 3 and 30, hence
    // "-03:30". Dividing the negative number would lose the sign for offsets under an hour.
    const int a = std::abs(offset);
    return t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
        + QStringLiteral("%1%2:%3")
              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(a / 3600, 2, 10, QLatin1Char('0'))
              .arg(a % 3600 / 60, 2, 10, QLatin1Char('0'));
}

// Names and units as the plot has them now. They go in by one arg call, so a tag containing %2 is
// not filled in a second time.
QString CWaveformDlg::CsvHeader() const
{
    std::vector<std::string> fields{"time"};
    for (int ch = 0; ch < 8; ++ch)
        fields.push_back(
            QStringLiteral("%1 (%2)").arg(d->plot->ChannelName(ch), d->plot->ChannelUnit(ch)).toStdString());
    return QString::fromStdString(CsvRecord::Line(fields));
}

bool CWaveformDlg::ExportCsv(const QString& path, QString* error) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Rows are gathered and written in blocks of a little over 64 KiB rather than one by one.
    QByteArray chunk = CsvHeader().toUtf8();
    bool ok = true;
    const auto& h = d->history;
    for (std::size_t i = 0; ok && i < h.Size(); ++i) {
        chunk += CsvLine(h.At(i)).toUtf8();
        if (chunk.size() > (1 << 16)) {
            // A short write counts as a failure: it ends the loop, and the && after the loop then
            // skips the remaining write.
            ok = file.write(chunk) == chunk.size();
            chunk.clear();
        }
    }
    // Writes the remainder, which is the header alone for an empty history. flush brings out
    // errors that buffering would otherwise hide until close.
    ok = ok && file.write(chunk) == chunk.size() && file.flush();
    if (!ok && error)
        *error = file.errorString();
    // Closed only after the error text is taken, because closing resets it.
    file.close();
    return ok;
}

bool CWaveformDlg::ExportImage(const QString& path, QString* error) const
{
    // grab makes the plot paint itself at its present size, so the picture shows the range, pause
    // and channels chosen on screen.
    const QPixmap picture = d->plot->grab();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!picture.save(&file, "PNG") || !file.flush()) {
        // If the file reports no error, the failure came from the encoder and the file has no
        // useful text for it.
        if (error)
            *error = file.error() != QFileDevice::NoError ? file.errorString()
                                                           : tr("PNG 编码失败");
        return false;
    }
    return true;
}

bool CWaveformDlg::StartRecording(const QString& path, QString* error)
{
    // A running recording ends first: its file must be closed before QFile takes a new name, and
    // the stop message still needs the old one.
    StopRecording();
    d->recordFile.setFileName(path);
    if (!d->recordFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = d->recordFile.errorString();
        return false;
    }
    // On failure RecordLine has already closed the file and left the reason in recordError, so
    // only the message is passed on.
    if (!RecordLine(CsvHeader())) {
        if (error)
            *error = d->recordError;
        return false;
    }
    d->record->setText(tr("停止记录"));
    d->status->setText(tr("正在记录: %1").arg(path));
    return true;
}

void CWaveformDlg::StopRecording()
{
    // Keeps a call with nothing running from replacing the status with a stop message.
    if (!d->recordFile.isOpen())
        return;
    d->recordFile.close();
    d->record->setText(tr("开始记录"));
    d->status->setText(tr("记录已停止: %1").arg(d->recordFile.fileName()));
}

// No separate flag is kept, so a recording ended by a write error counts as stopped at once.
bool CWaveformDlg::IsRecording() const
{
    return d->recordFile.isOpen();
}

const CSampleHistory& CWaveformDlg::History() const
{
    return d->history;
}

CTrendPlot* CWaveformDlg::Plot() const
{
    return d->plot;
}

QCheckBox* CWaveformDlg::ChannelBox(int channel) const
{
    // Null for a channel outside 0 to 7, so a caller with an unchecked number has to test the
    // result.
    return channel >= 0 && channel < 8 ? d->checks[static_cast<std::size_t>(channel)] : nullptr;
}
