// The entry editor: one job's fields, checked before it closes.
#pragma once

#include "common/schedule_entry.h"

#include <QDialog>
#include <QFileDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QButtonGroup;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QSpinBox;
class DaySpinBox;

// The record job's Save As, opened in the videos folder.
std::unique_ptr<QFileDialog> MakeRecordFileDialog(QWidget* owner);

class CEditAreaDlg : public QDialog {
public:
    // Asks where a Record job writes its file; empty when the user
    // cancelled. Replaceable so tests need no file dialog.
    using AskFileName = std::function<std::optional<std::string>(QWidget* parent)>;

    explicit CEditAreaDlg(const ScheduleEntry& entry, QWidget* parent = nullptr);

    void SetAskFileName(AskFileName ask) { m_askFileName = std::move(ask); }
    // The fields as the controls show them now.
    ScheduleEntry Entry() const;

    // Runs the editor; the edited job, or nothing on Cancel.
    static std::optional<ScheduleEntry> Run(const ScheduleEntry& entry, QWidget* parent);

    void accept() override;

private:
    void AddRepeatRows(QFormLayout& form, const ScheduleEntry& entry);
    void AddTimeRows(QFormLayout& form, const ScheduleEntry& entry);
    void AddRecordingRows(QFormLayout& form, const ScheduleEntry& entry);
    void AddButtons(QFormLayout& form);
    void OnRepeatChanged();
    void OnActionChanged();
    void OnSourceChanged();

    ScheduleEntry m_entry;  // the state not shown in a control
    AskFileName m_askFileName;
    QComboBox* m_action = nullptr;
    QButtonGroup* m_repeat = nullptr;
    DaySpinBox* m_day = nullptr;
    QSpinBox* m_hour = nullptr;
    QSpinBox* m_minute = nullptr;
    QSpinBox* m_length = nullptr;
    QComboBox* m_source = nullptr;
    QSpinBox* m_channel = nullptr;
    QComboBox* m_quality = nullptr;
    QLineEdit* m_description = nullptr;
};
