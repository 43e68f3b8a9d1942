// The schedule editor's main window: the list of jobs and its buttons. The
// table and what is done to it live in ScheduleBook; this shows it and asks.
#pragma once

#include "common/schedule_entry.h"
#include "schedule/schedulebook.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QVBoxLayout;
class CScheduleListCtrl;

class CScheduleDlg : public QDialog {
public:
    // Runs the entry editor on a job; nothing when the user cancelled.
    using RunEditor = std::function<std::optional<ScheduleEntry>(const ScheduleEntry&, QWidget*)>;

    explicit CScheduleDlg(std::filesystem::path file, QWidget* parent = nullptr);

    void SetRunEditor(RunEditor run) { m_runEditor = std::move(run); }

    void OnAdd();
    void OnEdit(int row);  // -1: the double-click hit no row, which adds
    void OnDelete();
    void OnDeleteAll();
    void OnSave();
    void OnUndo();
    void OnClickList(int row, bool onStateImage);
    void OnColumnClickList(int column);
    void OnTimer();

    const sched::ScheduleBook& Book() const { return m_book; }
    QTreeWidget* List() const;
    QPushButton* UndoButton() const { return m_undo; }
    QLineEdit* DateText() const { return m_date; }
    QLineEdit* TimeText() const { return m_time; }

    void reject() override;  // Exit and closing ask first

private:
    QTreeWidget* CreateList();
    QVBoxLayout* CreateButtonColumn();
    void LoadSchedule();
    void FillList();
    void ShowRow(int row);
    bool Ask(const char* text);
    void Tell(const char* text);

    std::filesystem::path m_file;
    // The file could not be read: the next save first keeps it aside.
    bool m_fileDamaged = false;
    sched::ScheduleBook m_book;
    int m_rememberedRow = -1;
    RunEditor m_runEditor;
    CScheduleListCtrl* m_list = nullptr;
    QPushButton* m_undo = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_time = nullptr;
    QTimer* m_clock = nullptr;
};
