#pragma once
// The trend window behind the "波形显示" button. It lives for the whole program
// (hidden when closed) so its history keeps filling while nobody looks at it.

#include <QWidget>

#include <array>
#include <memory>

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
    // Opens the window, or raises it when it is already open.
    void ShowAndRaise();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
