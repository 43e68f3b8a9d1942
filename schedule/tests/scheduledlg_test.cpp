/*
 * Drives the schedule dialog and the entry editor as a user would, by calling their handlers or
 * sending mouse and key events. The fixture gives each test an empty temporary folder, a fixed
 * clock and a recorder that answers message boxes, so nothing waits for a person. Jobs reach the
 * dialog through a schedule file written before it is constructed, and results are read from its
 * list, its book or the saved file. Where a test adds a job, SetRunEditor replaces the modal
 * editor with a function that returns the answer at once.
 */
#include "schedule/entryeditor.h"
#include "schedule/scheduledlg.h"
#include "schedule/schedulefile.h"

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/windowbus.h"
#include "common/messages.h"
#include "common/window_titles.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace {

// The job comes out switched on, which the toggle tests rely on: one click on the mark must turn
// it off.
ScheduleEntry Job(int repeat, int day, int hour, int minute, int length)
{
    ScheduleEntry e = sched::NewEntryDefaults();
    e.repeat = repeat;
    e.day = day;
    e.hour = hour;
    e.minute = minute;
    e.length = length;
    return e;
}

class ScheduleDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time apart, and removing the
        // folder first clears what a crashed run with the same id left. The schedule file itself
        // is not created, so a test starts without one unless it writes it.
        m_dir = std::filesystem::temp_directory_path() / ("schedule_dlg_test_" + std::to_string(getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_file = m_dir / "schdata.dat";
        std::tm june{};
        june.tm_year = 2026 - 1900;
        june.tm_mon = 5;
        june.tm_mday = 1;
        june.tm_hour = 7;
        june.tm_min = 5;
        june.tm_sec = 9;
        m_clock.SetLocalTime(june);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Packs the jobs from slot 0 without gaps and leaves the other slots empty. They go straight
    // to the file, past the clash and range checks, so a test can also store a job that the editor
    // would refuse. Call it before constructing the dialog that should show the jobs.
    void WriteJobs(std::initializer_list<ScheduleEntry> jobs)
    {
        ScheduleTable table{};
        std::size_t i = 0;
        for (const ScheduleEntry& e : jobs) table[i++] = e;
        ASSERT_TRUE(sched::WriteScheduleFile(m_file, table));
    }

    // The row must exist: topLevelItem returns null past the last row, and that would be
    // dereferenced here.
    static QString Cell(CScheduleDlg& dlg, int row, int column) { return dlg.List()->topLevelItem(row)->text(column); }

    std::filesystem::path m_dir, m_file;
    quil::FakeClock m_clock;
    // Declared after m_clock because members are constructed in order and destroyed in reverse:
    // the clock exists before it is put in place and outlives this object.
    quil::ScopedClock m_scopedClock{m_clock};
    // Questions are answered with Yes unless a test calls SetAnswer. The texts pile up over the
    // whole test, so comparing the full list also proves that no other box appeared.
    quil::MessageBoxRecorder m_boxes{IDYES};
};

TEST_F(ScheduleDialogTest, ShowsTheFileAndTheClock)
{
    ScheduleEntry external = Job(kScheduleWeekly, 7, 20, 0, 90);
    external.source = kScheduleSourceExtern;
    ScheduleEntry off = Job(kScheduleDaily, 1, 6, 30, 15);
    off.state = kScheduleOff;
    WriteJobs({external, off});

    CScheduleDlg dlg(m_file);
    EXPECT_TRUE(m_boxes.Texts().empty());
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
    EXPECT_EQ(Cell(dlg, 0, 0), "Sun");
    EXPECT_EQ(Cell(dlg, 0, 1), "20 : 00");
    EXPECT_EQ(Cell(dlg, 0, 2), "090");
    EXPECT_EQ(Cell(dlg, 0, 3), "Extern");
    EXPECT_EQ(Cell(dlg, 1, 0), "Daily");
    EXPECT_EQ(dlg.DateText()->text(), "2026 06 01");
    EXPECT_EQ(dlg.TimeText()->text(), "07 : 05 : 09");
    EXPECT_FALSE(dlg.UndoButton()->isEnabled());
}

// The Day column holds the state image and the day's text side by side:
// neither may be cut off, for any kind of day.
int DayColumnNeeds(QTreeWidget* list)
{
    // QTreeView declares sizeHintForColumn protected while QAbstractItemView has it public, so the
    // call has to go through a pointer to the base class.
    const QAbstractItemView* view = list;
    return view->sizeHintForColumn(0);
}

TEST_F(ScheduleDialogTest, DayColumnShowsItsWholeText)
{
    WriteJobs({Job(kScheduleDaily, 1, 6, 0, 5), Job(kScheduleWeekly, 3, 7, 0, 5), Job(kScheduleMonthly, 28, 8, 0, 5)});
    CScheduleDlg dlg(m_file);
    QTreeWidget* list = dlg.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_GE(list->columnWidth(0), DayColumnNeeds(list));

    // A row that arrives after construction must fit as well. The file now holds one monthly job,
    // shown as 28, and the editor's answer adds one shown as Daily, so a width measured at loading
    // alone would not do.
    std::optional<ScheduleEntry> answer = Job(kScheduleDaily, 1, 22, 0, 5);
    WriteJobs({Job(kScheduleMonthly, 28, 8, 0, 5)});
    CScheduleDlg added(m_file);
    added.SetRunEditor([&answer](const ScheduleEntry&, QWidget*) { return answer; });
    added.OnAdd();
    ASSERT_EQ(added.List()->topLevelItemCount(), 2);
    EXPECT_GE(added.List()->columnWidth(0), DayColumnNeeds(added.List()));
}

TEST_F(ScheduleDialogTest, AddSaveAndUndo)
{
    WriteJobs({Job(kScheduleDaily, 1, 10, 0, 60)});
    CScheduleDlg dlg(m_file);
    // The function captures answer by reference, so assigning to it later changes what the next
    // OnAdd receives. This first job ends at minute 640, before the existing one at 660, and is
    // refused as a clash.
    std::optional<ScheduleEntry> answer = Job(kScheduleDaily, 1, 10, 30, 10);
    dlg.SetRunEditor([&answer](const ScheduleEntry&, QWidget*) { return answer; });

    dlg.OnAdd();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Data have existed"});
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
    // The refused job leaves the row count at 1, yet the book counts as changed.
    EXPECT_TRUE(dlg.Book().Changed());

    // Ends at minute 690, after the existing job's 660, so the same start is accepted this time.
    answer = Job(kScheduleDaily, 1, 10, 30, 60);
    dlg.OnAdd();
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
    EXPECT_EQ(Cell(dlg, 1, 1), "10 : 30");
    EXPECT_TRUE(dlg.UndoButton()->isEnabled());

    dlg.OnUndo();
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1) << "undo reads the file again";
    EXPECT_FALSE(dlg.Book().Changed());

    dlg.OnAdd();
    dlg.OnSave();
    EXPECT_FALSE(dlg.UndoButton()->isEnabled());
    EXPECT_FALSE(dlg.Book().Changed());
    // Reads the file directly, so the check doesn't depend on what the dialog believes it saved.
    ScheduleTable saved{};
    ASSERT_EQ(sched::ReadScheduleFile(m_file, saved), quil::FileRead::Ok);
    EXPECT_EQ(saved[1].minute, 30);
    EXPECT_EQ(saved[1].state, kScheduleOn);
    EXPECT_EQ(saved[2], ScheduleEntry::Empty());

    answer.reset();  // Cancel in the editor
    dlg.OnAdd();
    EXPECT_FALSE(dlg.Book().Changed());
}

TEST_F(ScheduleDialogTest, SaveTellsTheTrayToReload)
{
    WriteJobs({Job(kScheduleDaily, 1, 8, 0, 5)});
    std::vector<UINT> received;
    ScheduleTable seen{};
    const auto tray = quil::RegisterWindow(kTrayTitle, [&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        EXPECT_EQ(wParam, 0u);
        EXPECT_EQ(lParam, 0);
        received.push_back(msg);
        // Reading inside the handler proves the order: the file must be written before the message
        // goes out, or the tray would load the old jobs. The job was switched off just before
        // saving, so finding it off in seen shows that this is the new content.
        EXPECT_EQ(sched::ReadScheduleFile(m_file, seen), quil::FileRead::Ok)
            << "the file is complete when the tray hears of it";
        return 0;
    });
    CScheduleDlg dlg(m_file);
    dlg.OnClickList(0, true);
    dlg.OnSave();
    // Checked right after OnSave with no event loop in between, so the message must be delivered
    // during the call, and exactly once.
    EXPECT_EQ(received, std::vector<UINT>{WM_SCHEDULE_RELOAD});
    EXPECT_EQ(seen[0].state, kScheduleOff);
}

TEST_F(ScheduleDialogTest, FirstStartOpensAnEmptySchedule)
{
    {
        CScheduleDlg dlg(m_file);
        EXPECT_TRUE(m_boxes.Texts().empty()) << "no schedule yet is no error";
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
        dlg.OnSave();
        EXPECT_TRUE(m_boxes.Texts().empty());
    }
    // Even an empty schedule is stored with all thirty slots of 80 bytes.
    EXPECT_EQ(std::filesystem::file_size(m_file), 2400u);

    // A missing folder is no error on opening, just like a missing file; the first message comes
    // from saving. Saving fails instead of creating the folder.
    CScheduleDlg unwritable(m_dir / "missing" / "schdata.dat");
    unwritable.OnSave();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Data can not be saved"});
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
}

// A file that cannot be a schedule is reported, shown as an empty schedule,
// and kept aside (not saved over) when the user saves.
TEST_F(ScheduleDialogTest, DamagedFileIsReportedAndKeptAside)
{
    // Three kinds of damage: a folder in the file's place, a file one byte longer than the full
    // 2400, and a readable table with one entry out of range. In the last one the first job is
    // fine, yet the list must stay empty, since one bad entry rejects the whole file.
    const std::function<void()> damages[] = {
        [this] { std::filesystem::create_directory(m_file); },
        [this] {
            WriteJobs({Job(kScheduleDaily, 1, 8, 0, 5)});
            std::filesystem::resize_file(m_file, 2401);
        },
        // An entry no editor writes: minute and length 1920103026 ("rrrr").
        [this] {
            WriteJobs({Job(kScheduleDaily, 1, 8, 0, 5), Job(kScheduleDaily, 1, 0, 1920103026, 1920103026)});
        },
    };
    for (const auto& damage : damages) {
        // Each round starts with an empty folder, so the count of files kept aside covers this
        // round alone. The recorder is not reset, which is why the messages are counted relative
        // to shown.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        damage();
        // Taken before the dialog touches the file. What is kept aside must have the same type, so
        // a folder has to be moved as a folder and not replaced by a regular file.
        const auto type = std::filesystem::status(m_file).type();
        const std::size_t shown = m_boxes.Texts().size();
        CScheduleDlg dlg(m_file);
        ASSERT_EQ(m_boxes.Texts().size(), shown + 1);
        EXPECT_EQ(m_boxes.Texts().back(), "Data can not be loaded");
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
        dlg.OnSave();
        EXPECT_EQ(m_boxes.Texts().size(), shown + 1) << "the save goes through";
        EXPECT_EQ(std::filesystem::file_size(m_file), 2400u);
        int kept = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().filename().string().starts_with("schdata.dat.corrupt-")) {
                ++kept;
                EXPECT_EQ(entry.status().type(), type);
            }
        EXPECT_EQ(kept, 1);
    }
}

TEST_F(ScheduleDialogTest, ToggleDeleteAndExit)
{
    WriteJobs({Job(kScheduleDaily, 1, 8, 0, 5), Job(kScheduleDaily, 1, 9, 0, 5), Job(kScheduleDaily, 1, 10, 0, 5)});
    CScheduleDlg dlg(m_file);
    dlg.OnClickList(2, true);
    EXPECT_EQ(dlg.Book().At(2).state, kScheduleOff);
    dlg.OnClickList(1, false);
    EXPECT_EQ(dlg.Book().At(1).state, kScheduleOn) << "a click beside the mark only selects";

    // Delete acts on the row of the last click, here row 1 at 9:00. The job at 10:00 moves up and
    // stays off. The remembered row is forgotten afterwards, so a second Delete does nothing until
    // another row is clicked.
    dlg.OnDelete();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Do you want delete it ?"});
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
    EXPECT_EQ(Cell(dlg, 1, 1), "10 : 00");
    EXPECT_EQ(dlg.Book().At(1).state, kScheduleOff);
    dlg.OnDelete();
    EXPECT_EQ(m_boxes.Texts().size(), 1u) << "no row remembered: nothing asked";

    m_boxes.SetAnswer(IDNO);
    // The dialog has to be visible first, or isVisible could not tell a refused exit from a
    // finished one. The toggle and the delete are unsaved here, which selects the first question;
    // after OnUndo the book is unchanged and the plain one is asked.
    dlg.show();
    dlg.reject();
    EXPECT_EQ(m_boxes.Texts().back(), "Do you want exit without save ?");
    EXPECT_TRUE(dlg.isVisible());
    dlg.OnUndo();
    dlg.reject();
    EXPECT_EQ(m_boxes.Texts().back(), "Do you want to exit ?");
    m_boxes.SetAnswer(IDYES);
    dlg.reject();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ScheduleDialogTest, MouseAndKeysOnTheList)
{
    WriteJobs({Job(kScheduleDaily, 1, 8, 0, 5), Job(kScheduleDaily, 1, 9, 0, 5)});
    CScheduleDlg dlg(m_file);
    int editorRuns = 0;
    dlg.SetRunEditor([&editorRuns](const ScheduleEntry&, QWidget*) {
        ++editorRuns;
        return std::optional<ScheduleEntry>{};
    });
    dlg.show();
    QTreeWidget* list = dlg.List();
    // The rectangles are in viewport coordinates, as are the clicks sent below. Row 0 is never
    // removed, so first stays valid after the second row is deleted.
    const QRect first = list->visualItemRect(list->topLevelItem(0));
    const QRect second = list->visualItemRect(list->topLevelItem(1));

    // Eight pixels from the left edge hits the state mark; the 120 used below lands beside it,
    // where a click selects the row without switching the job.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 8, first.center().y()));
    EXPECT_EQ(dlg.Book().At(0).state, kScheduleOff) << "a press on the mark switches the job";
    EXPECT_TRUE(dlg.UndoButton()->isEnabled());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(second.left() + 120, second.center().y()));
    EXPECT_EQ(dlg.Book().At(1).state, kScheduleOn);
    // The key deletes the row selected by the click just before, through the same question as the
    // button.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Do you want delete it ?"});
    EXPECT_EQ(dlg.Book().Count(), 1u);

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 120, first.center().y()));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 120, list->height() - 5));
    EXPECT_EQ(editorRuns, 2) << "a double-click edits the row, or adds below the rows";
}

TEST_F(ScheduleDialogTest, SortByTimeHeader)
{
    WriteJobs({Job(kScheduleDaily, 1, 12, 0, 5), Job(kScheduleDaily, 1, 8, 0, 5), Job(kScheduleDaily, 1, 10, 0, 5)});
    CScheduleDlg dlg(m_file);
    dlg.OnColumnClickList(1);
    EXPECT_EQ(Cell(dlg, 0, 1), "08 : 00");
    dlg.OnColumnClickList(1);
    EXPECT_EQ(Cell(dlg, 0, 1), "12 : 00");
    EXPECT_FALSE(dlg.Book().Changed());
}

TEST_F(ScheduleDialogTest, EntryEditorRecordFileAndLimits)
{
    ScheduleEntry record = sched::NewEntryDefaults();
    record.action = kScheduleRecord;
    {
        CEditAreaDlg editor(record);
        // Accepting a record job asks for a file name. No choice still closes the editor as
        // accepted.
        editor.SetAskFileName([](QWidget*) { return std::nullopt; });
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
    }
    // This path has 51 characters, more than the entry's text field takes. The editor must report
    // that and stay open instead of storing a shortened path.
    std::optional<std::string> chosen = std::string("/home/someone/Videos/a-very-long-recording-name.avi");
    CEditAreaDlg editor(record);
    editor.SetAskFileName([&chosen](QWidget*) { return chosen; });
    editor.accept();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Data out of range"}) << "path longer than the field";
    EXPECT_NE(editor.result(), QDialog::Accepted);

    // Weekly limits the day to a weekday.
    auto* weekly = editor.findChild<QRadioButton*>("Weekly");
    auto* day = editor.findChild<QSpinBox*>("day");
    ASSERT_TRUE(weekly && day);
    // 20 is a valid day of the month but no weekday. Switching to weekly pulls it down to the
    // highest weekday, 7, and the box shows a name for it. Switching to daily then sets the day to
    // 1 and locks the box, since the day has no meaning there.
    day->setValue(20);
    weekly->click();
    EXPECT_EQ(editor.Entry().repeat, kScheduleWeekly);
    EXPECT_EQ(editor.Entry().day, 7);
    EXPECT_EQ(day->text(), "Sun");
    editor.findChild<QRadioButton*>("Daily")->click();
    EXPECT_EQ(editor.Entry().day, 1);
    EXPECT_EQ(day->text(), "Daily");
    EXPECT_FALSE(day->isEnabled());
}

TEST_F(ScheduleDialogTest, EntryEditorNoFileChosenNamesByTime)
{
    ScheduleEntry record = sched::NewEntryDefaults();
    record.action = kScheduleRecord;
    std::optional<ScheduleEntry> result;
    CEditAreaDlg editor(record);
    editor.SetAskFileName([](QWidget*) { return std::nullopt; });
    // Copies the entry at the moment accepted is emitted, so the text for an unnamed file must be
    // in place before the signal and not filled in later.
    QObject::connect(&editor, &QDialog::accepted, [&] { result = editor.Entry(); });
    editor.accept();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Text(), "File name by time.");
}

// On a fresh account the videos folder may not be there yet: Save As still
// opens in it, offering the default name, and not wherever the editor started.
TEST_F(ScheduleDialogTest, RecordFileSaveAsOpensInTheVideosFolder)
{
    for (const char* made : {"exists", "missing"}) {
        // Each case has a parent folder of its own, so the folder made for the first cannot
        // satisfy the second.
        const std::filesystem::path videos = m_dir / made / "Videos";
        if (std::string(made) == "exists") std::filesystem::create_directories(videos);
        ::setenv("MORVIX_VIDEOS_DIR", videos.c_str(), 1);
        // The variable is set for this call alone and is gone when the results are read, so the
        // dialog must have taken its folder while it was being made.
        const auto dialog = MakeRecordFileDialog(nullptr);
        ::unsetenv("MORVIX_VIDEOS_DIR");
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), videos.string()) << made;
        EXPECT_EQ(dialog->selectedFiles(), QStringList{QString::fromStdString((videos / "Capture.avi").string())})
            << made;
    }
}

}  // namespace

// Widgets need a QApplication before the first one is constructed, so this program has its own
// main. The object lives until all tests have returned.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
