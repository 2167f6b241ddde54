// The statistics window (offscreen): what it shows, saving, and the plug-in file's modal run.
#include <dlfcn.h>

#include <QAction>
#include <QHeaderView>
#include <QStyle>
#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <sstream>

#include "FakeData.h"
#include "uStats.h"

namespace {

std::string ReadAll(const QString& path) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two features whose first values, 2.5 and 1.5, show in grid column 1.
TFakeData TwoFeatures() {
    TFakeData data;
    data.Features.push_back({2.5, 3.0, 4.0, 0.5, 1, 1});
    data.Features.push_back({1.5, 2.0, 4.0, 0.25, 2, 2});
    return data;
}

// Column 1 of the summary list holds the value, and column 0 holds the label.
QString ValueText(TfrmStats& form, int row) { return form.Values->item(row, 1)->text(); }

}  // namespace

class StatsWindowTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init before each slot. Resetting to the C locale undoes the German default set
    // by the locale test.
    void init() { QLocale::setDefault(QLocale::c()); }

    void showsTheValuesAndTheGrid() {
        TFakeData data = TwoFeatures();
        // The form keeps a reference to the data it shows, so the data must outlive the form. That
        // is why this is declared before the inner block.
        TFakeData empty;  // outlives the window, which keeps it
        {
            TfrmStats form;
            QCOMPARE(form.windowTitle(), QString(" Data and Statistics"));
            QVERIFY(!form.actSave->isEnabled());
            form.ShowData(&data);
            QCOMPARE(form.Values->item(0, 0)->text(), QString(" Number"));
            QCOMPARE(ValueText(form, 0), QString(" 2"));
            // The window shows the unit as "µm" and a square as "²"; the data file and the
            // sheet behind the window keep "um" and "um^2".
            QCOMPARE(ValueText(form, 1), QString(" 10 \u00B5m"));
            QCOMPARE(ValueText(form, 3), QString(" 200 \u00B5m\u00B2"));
            QCOMPARE(ValueText(form, 7), QString(" 2.5 [ 0.5 ] \u00B5m"));
            QCOMPARE(ValueText(form, 8), QString(" 4 [ 0 ] \u00B5m"));
            QCOMPARE(QString::fromStdString(form.Sheet.Values[3]), QString(" 200 um^2"));
            QAbstractItemModel* grid = form.Datas->model();
            QCOMPARE(grid->rowCount(), 2);
            QCOMPARE(grid->columnCount(), 5);
            QCOMPARE(grid->headerData(2, Qt::Horizontal).toString(), QString(" Max Radius [\u00B5m]"));
            QCOMPARE(grid->headerData(4, Qt::Horizontal).toString(), QString(" Area [\u00B5m\u00B2]"));
            QCOMPARE(grid->index(1, 0).data().toString(), QString(" 2"));
            QCOMPARE(grid->index(1, 1).data().toString(), QString(" 1.5"));
            QCOMPARE(grid->index(0, 4).data().toString(), QString(" 14.13716694"));
            QVERIFY(form.actSave->isEnabled());

            // A run without features keeps what was shown and disables saving.
            form.ShowData(&empty);
            QCOMPARE(ValueText(form, 0), QString(" 2"));
            QCOMPARE(grid->rowCount(), 2);
            QVERIFY(!form.actSave->isEnabled());
            // Showing empty released the earlier data and took one reference to the new data.
            // Leaving the block destroys the form, which drops that last reference.
            QCOMPARE(data.Refs, 0u);
            QCOMPARE(empty.Refs, 1u);
        }
        QCOMPARE(empty.Refs, 0u);
    }

    void savesTheDataFileAndReportsAFailure() {
        TFakeData data = TwoFeatures();
        TfrmStats form;
        form.ShowData(&data);
        QTemporaryDir dir;
        QString target = dir.filePath("data.txt");
        int asked = 0;
        QStringList errors;
        // The hooks take the place of the file dialog and the message box, so the test picks the
        // target and collects errors without any window.
        form.AskSaveFileName = [&] {
            ++asked;
            return target;
        };
        form.ShowError = [&](const QString& text) { errors << text; };
        form.actSave->trigger();
        QCOMPARE(asked, 1);
        QVERIFY(errors.isEmpty());
        QCOMPARE(ReadAll(target), DataFileText(data));
        QCOMPARE(form.InitialDir, QCoreApplication::applicationDirPath() + "/");

        // A folder that does not exist makes the save fail, and the message names the path.
        target = dir.filePath("missing/data.txt");
        form.actSave->trigger();
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].contains("missing/data.txt"));

        // A cancelled dialog writes nothing.
        target.clear();
        form.actSave->trigger();
        QCOMPARE(errors.size(), 1);
    }

    void showsAPointAsDecimalSeparatorWhateverTheLocale() {
        // The German locale writes decimals with a comma. Both the window and the saved file must
        // still use a point, and so must a second showing after the save.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TFakeData data = TwoFeatures();
        TfrmStats form;
        form.ShowData(&data);
        QCOMPARE(ValueText(form, 6), QString(" 2 [ 0.5 ] \u00B5m"));
        QTemporaryDir dir;
        form.AskSaveFileName = [&] { return dir.filePath("d.txt"); };
        form.actSave->trigger();
        QVERIFY(ReadAll(dir.filePath("d.txt")).find(',') == std::string::npos);
        form.ShowData(&data);
        QCOMPARE(ValueText(form, 6), QString(" 2 [ 0.5 ] \u00B5m"));
    }

    // At the window's first size every summary row is in sight and no text of the list or
    // of the grid is cut: Qt's item views draw a text whole when its column holds it with
    // the item margins on both sides.
    void showsEveryRowAndWholeTextsAtTheFirstSize() {
        TFakeData data;
        // Long values (large zone, spread areas), and one far down the grid that is wider
        // than every row above it.
        data.ZoneWidth = 102345.5;
        data.ZoneHeight = 70312.25;
        // 3000 features plus one much wider row at the end, to check that column widths take every
        // row into account and not only the rows in view.
        for (int i = 0; i < 3000; ++i) data.Features.push_back({1.25 + i % 7, 2.5 + i % 13, 14.0 + i % 5, 0.5, 0, 0});
        data.Features.push_back({1234.56789, 98765.4321, 55555.125, 0.75, 0, 0});
        TfrmStats form;
        form.ShowData(&data);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.size(), QSize(687, 335));

        // The text margin of a Qt item view on each side is the focus frame margin plus one pixel.
        const int margins = 2 * (form.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const QRect viewport = form.Values->viewport()->rect();
        const QFontMetrics fm(form.Values->font());
        // Every summary row must lie inside the viewport, and both columns must be wide enough for
        // their text plus the margins.
        for (int r = 0; r < StatsRowCount; ++r) {
            const QString text = ValueText(form, r);
            QVERIFY2(viewport.contains(form.Values->visualItemRect(form.Values->item(r, 1))), qPrintable(text));
            QVERIFY2(viewport.contains(form.Values->visualItemRect(form.Values->item(r, 0))), qPrintable(text));
            QVERIFY2(form.Values->columnWidth(1) >= fm.horizontalAdvance(text) + margins, qPrintable(text));
            QVERIFY(form.Values->columnWidth(0) >= fm.horizontalAdvance(form.Values->item(r, 0)->text()) + margins);
        }
        QVERIFY(ValueText(form, 9).endsWith(QString("\u00B5m\u00B2")));

        QAbstractItemModel* grid = form.Datas->model();
        QHeaderView* header = form.Datas->horizontalHeader();
        const QFontMetrics gfm(form.Datas->font());
        const int last = grid->rowCount() - 1;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString title = grid->headerData(c, Qt::Horizontal).toString();
            // A header section no smaller than its size hint shows its title in full.
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(title));
            const QString far = grid->index(last, c).data().toString();
            QVERIFY2(form.Datas->columnWidth(c) >= gfm.horizontalAdvance(far) + margins, qPrintable(far));
        }
        QCOMPARE(grid->index(last, 2).data().toString(), QString(" 98765.4321"));
    }

    void holdsManyFeatures() {
        TFakeData data;
        // Row i shows i + 1 in column 0 and its first value, 1.0 + i, in column 1, so the last row
        // shows 100000 in both.
        for (int i = 0; i < 100000; ++i) data.Features.push_back({1.0 + i, 2.0, 3.0, 0.5, 0, 0});
        TfrmStats form;
        form.ShowData(&data);
        QAbstractItemModel* grid = form.Datas->model();
        QCOMPARE(grid->rowCount(), 100000);
        QCOMPARE(grid->index(99999, 0).data().toString(), QString(" 100000"));
        QCOMPARE(grid->index(99999, 1).data().toString(), QString(" 100000"));
    }

    // The plug-in file as the host runs it: modal over the host's window, closed either way.
    void runsModallyOverTheHostWindow() {
        // Loads the plug-in as the host would, with its symbols kept local.
        void* lib = dlopen(MORVEX_STATS_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        QVERIFY(lib != nullptr);
        auto create = reinterpret_cast<TCreateMorvexPlugin>(dlsym(lib, "CreateMorvexPlugin"));
        QVERIFY(create != nullptr);
        QMainWindow host;
        host.show();
        IPlugin* plugin = nullptr;
        // The host window is passed as an integer handle, and the plug-in makes its dialog a child
        // of that window.
        create(&plugin, reinterpret_cast<std::intptr_t>(&host));
        QVERIFY(plugin != nullptr);
        QVERIFY(host.findChildren<QDialog*>().isEmpty());  // no window before a run

        TFakeData data = TwoFeatures();
        QString shownValue;
        bool modalOverHost = false;
        // Execute blocks until the dialog closes. A zero-delay timer runs inside the dialog's
        // modal event loop, where this lambda inspects the dialog and then closes it. A failed
        // QVERIFY here returns only from the lambda.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            QVERIFY(modal != nullptr);
            modalOverHost = modal->parentWidget() == &host && modal->isModal();
            shownValue = modal->findChild<QTableWidget*>("Values")->item(0, 1)->text();
            modal->close();  // the window's own close box
        });
        QCOMPARE(plugin->Execute(&data), 0);
        QVERIFY(modalOverHost);
        QCOMPARE(shownValue, QString(" 2"));
        // After a run the window still holds the data so it can be saved later.
        QCOMPARE(data.Refs, 1u);  // the window keeps the data for saving

        QTimer::singleShot(0, [] {
            QWidget* modal = QApplication::activeModalWidget();
            QVERIFY(modal != nullptr);
            modal->findChild<QAction*>("actClose")->trigger();  // the close button
        });
        QCOMPARE(plugin->Execute(&data), 0);
        // The second run reuses the same dialog instead of creating another.
        QCOMPARE(host.findChildren<QDialog*>().size(), 1);  // one window, kept between runs

        // Release returns the remaining count of 0, destroys the dialog and drops its reference to
        // the data.
        QCOMPARE(plugin->Release(), 0u);
        QCOMPARE(data.Refs, 0u);
        QVERIFY(host.findChildren<QDialog*>().isEmpty());
        dlclose(lib);
    }
};

QTEST_MAIN(StatsWindowTest)
#include "StatsWindowTest.moc"
