// Three small dialogs the Channel Setup dialog opens: Color Adjustment (the
// box's picture controls, applied live), Image Sequence Capture (pictures
// per snapshot command and the seconds between them) and Video display
// buffer setup (preview size and the display-path workaround). Controls
// carry their historic ids as object names.
#pragma once

#include <QDialog>

#include <array>
#include <functional>

class CCaptureGraph;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QScrollBar;

class CColorAdjustDlg : public QDialog {
public:
    // Rows in the dialog's order.
    enum Row { Brightness, Contrast, Saturation, Hue, kRows };

    explicit CColorAdjustDlg(CCaptureGraph& graph, QWidget* parent = nullptr);

    int Value(Row row) const { return m_value[row]; }
    // A bar moved (by a line, a page or the thumb): applied at once.
    void OnScroll(Row row, int value);
    void OnDefault();
    void OnCancel();
    // Every way of closing but OK restores the values read at open.
    void reject() override;
    QScrollBar* Bar(Row row) const { return m_bar[row]; }

private:
    void Show(Row row);

    CCaptureGraph& m_graph;
    std::array<int, kRows> m_value{128, 8, 8, 128};
    std::array<int, kRows> m_valueAtOpen{};
    std::array<QScrollBar*, kRows> m_bar{};
    std::array<QLineEdit*, kRows> m_edit{};
};

class CImageSeqCaptureDlg : public QDialog {
public:
    explicit CImageSeqCaptureDlg(QWidget* parent = nullptr);
    void OnOK();

private:
    QComboBox* m_frames;
    QComboBox* m_interval;
};

class CVideoBufferDlg : public QDialog {
public:
    explicit CVideoBufferDlg(QWidget* parent = nullptr);
    // Writes the choice; true when the size or the trouble check changed,
    // so the opener rebuilds the preview and sets the standard again.
    void OnOK();
    bool Changed() const { return m_bChanged; }

private:
    QRadioButton* m_small;
    QRadioButton* m_large;
    QCheckBox* m_troubleCheck;
    int m_nWidthAtOpen;
    int m_nHeightAtOpen;
    bool m_bTroubleAtOpen;
    bool m_bChanged = false;
};
