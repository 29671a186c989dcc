#pragma once

#include "import/ImportSummary.h"
#include "shell/TCityImportRunner.h"

#include <QDialog>
#include <QMap>
#include <QString>

#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace kestrova {

// The window that adds a city from a transit feed: it suggests the names,
// imports the feed into the user's own database with a progress bar that
// can be cancelled, and ends with the importer's summary and warnings and
// the offer to switch to the new city. A feed that cannot be imported gets
// its reason in the window, and the database stays as it was.
class TFrmAddCity : public QDialog {
    Q_OBJECT
public:
    // feed: a zip file or a folder of its tables.
    explicit TFrmAddCity(const QString& feed, QWidget* parent = nullptr);
    ~TFrmAddCity() override;

    [[nodiscard]] const QString& Feed() const { return FFeed; }
    [[nodiscard]] bool Importing() const { return FRunner.Running(); }
    // The names suggested from the feed are in the fields (they are read on
    // a thread of their own; the window opens before).
    [[nodiscard]] bool SuggestionsShown() const { return FSuggested; }
    // The summary of the import the window lists, once it has ended well.
    [[nodiscard]] const import::TImportSummary& Summary() const { return FSummary; }
    // What a row of the summary's list is (Qt::UserRole): a section's
    // title or one of its lines; the warnings of the import have neither.
    static constexpr int SectionTitleRole = 1;
    static constexpr int SectionLineRole = 2;

    // Window parts, by page: the names, the progress, the summary, and a
    // message (a failure or a cancelled import).
    QLabel* lbTitle;
    QStackedWidget* pgSteps;
    QWidget* tsNames;
    QLabel* lbFeed;
    QComboBox* cbProvince;
    QLineEdit* edCity;
    QLabel* lbOperator; // who runs the service, once the feed is read
    QLabel* lbExists;
    QCheckBox* chkReplace;
    QComboBox* cbAreas;
    QLabel* lbAreas;
    QPushButton* btnImport;
    QPushButton* btnCancel;
    QWidget* tsProgress;
    QLabel* lbStep;
    QProgressBar* pbImport;
    QPushButton* btnStop;
    QWidget* tsSummary;
    QLabel* lbSummary;
    QListWidget* lstSummary;
    QPushButton* btnSwitch;
    QPushButton* btnClose;
    QWidget* tsMessage;
    QLabel* lbMessage;
    QPushButton* btnBack;
    QPushButton* btnMessageClose;

signals:
    // The city is in the user's database (the window stays on its summary).
    void cityImported(const QString& city);
    // The user asked to switch to the city just imported.
    void switchRequested(const QString& city);

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TCityRow {
        QString province;
        int cid = 0;
    };

    QWidget* MakeNamesPage();
    QWidget* MakeProgressPage();
    QWidget* MakeSummaryPage();
    QWidget* MakeMessagePage();
    // The provinces and cities of the database the import would write to.
    void ReadDatabase();
    // Shows a page with its default button (none: Enter does nothing).
    void ShowPage(QWidget* page, QPushButton* defaultButton, QWidget* focus);
    void NamesChanged();
    // Reads the feed's suggested names on a thread of its own and puts them
    // into the fields the user has not typed in yet.
    void StartSuggesting();
    void ShowSuggestions(const QString& province, const QString& city, const QString& operatorName);
    void StartImport();
    void StopImport();
    void ShowProgress(int permille, TCityImportRunner::TPhase phase);
    void ShowSummary();
    void ShowFailure(const QString& reason, const QString& detail);
    void ShowMessage(const QString& text, bool canGoBack);
    [[nodiscard]] QString FeedName() const;

    QString FFeed;
    QMap<QString, TCityRow> FCities; // by name
    QString FImported;               // the city once written
    import::TImportSummary FSummary;
    bool FCloseWhenStopped = false;
    TCityImportRunner FRunner;
    bool FSuggested = false;
    // Reads the suggested names; joined when the window goes (the reading
    // is bounded: milliseconds whatever the feed).
    std::thread FSuggesting;
};

} // namespace kestrova
