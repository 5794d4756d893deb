#pragma once
// The trend window behind the "波形显示" button. It lives for the whole program
// (hidden when closed) so its history keeps filling while nobody looks at it.

#include "records/ChannelMap.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CSampleHistory;
class CTrendPlot;
class QCheckBox;

class CWaveformDlg : public QWidget {
    Q_OBJECT
public:
    explicit CWaveformDlg(QWidget* parent = nullptr);
    ~CWaveformDlg() override;

    // One accepted reading of AI0..AI7 (the displayed values), stamped now.
    void AddSample(const std::array<double, 8>& values);
    // A reply that failed its check: a visible gap in the trend, not zeros.
    void AddGap();
    // The module type list's index, for the units of each channel.
    void SetModuleType(int typeIndex);
    // The channel map's entries of the module read (none: every channel raw). A mapped
    // channel is drawn, labelled and recorded in its engineering unit under its tag, from
    // the next sample on.
    void SetChannels(const std::vector<ChannelEntry>& entries);
    // Opens the window, or raises it when it is already open.
    void ShowAndRaise();

    // The same with a given time stamp (ms since the epoch), for replays and tests.
    void AddSampleAt(qint64 timeMs, const std::array<double, 8>& values);
    void AddGapAt(qint64 timeMs);

    // What the buttons do once their file dialog has given a path; false with a reason.
    // A gap is written as its time stamp with eight empty values.
    bool ExportCsv(const QString& path, QString* error = nullptr) const;
    bool ExportImage(const QString& path, QString* error = nullptr) const;
    // Every later sample is appended to `path` (header first) and flushed at once.
    bool StartRecording(const QString& path, QString* error = nullptr);
    void StopRecording();
    bool IsRecording() const;

    // Local time with milliseconds and the zone offset: 2026-12-15T16:04:05.123+08:00.
    static QString FormatTimestamp(qint64 timeMs);
    QString CsvHeader() const;

    const CSampleHistory& History() const;
    CTrendPlot* Plot() const;
    QCheckBox* ChannelBox(int channel) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    // Every fixed text and those that follow a state, in the language the windows speak;
    // the status line keeps what it said.
    void Retranslate();
    // Asks for a path (namePattern's %1 is the time, so the suggestions never collide) in
    // the folder last used, at first the user's documents; writes with `write`, and warns
    // with `failure` and the reason when that fails.
    void AskAndWrite(const QString& title, const QString& namePattern, const QString& filter,
                     const QString& failure, const std::function<bool(const QString&, QString*)>& write);
    void UpdateLabels();
    // Appends to the recording, if one runs; a failed write ends it with a message.
    bool RecordLine(const QString& line);

    struct Impl;
    std::unique_ptr<Impl> d;
};
