#pragma once

#include <QHash>
#include <QIcon>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTreeView>

class ListViewModel;

// The Windows key code of a Qt key, as the key handlers expect it: letters and
// digits keep their codes, Delete is 46.
int KeyCodeOf(int qtKey);
// The shift state of keyboard modifiers: 1 Shift, 2 Ctrl, 4 Alt, added together.
int ShiftStateOf(Qt::KeyboardModifiers modifiers);

// The lists act on a key's release, with the modifiers that were down when
// that key was pressed: a quick Ctrl+U lets go of Ctrl before U, and U's
// release then reports no Ctrl at all.
class PressedKeys
{
public:
    void pressed(const QKeyEvent* event);
    // The shift state for a release that is not a repeat: its press's, or the
    // release's own when its press went elsewhere.
    int shiftOnRelease(const QKeyEvent* event);

private:
    QHash<int, Qt::KeyboardModifiers> m_modifiers;
};

// Draws the icon a model names in ListViewModel::IconKeyRole: the file type's
// icon for a result row (one lookup per file type, then cached), the entry
// icon for a profile row.
class IconDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The icon drawn for a row whose IconKeyRole is key.
    QIcon iconFor(const QString& key) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    mutable QHash<QString, QIcon> m_cache;
};

// A report view of a list model (ListView1, ListView2, ErrorsList) that reports
// the events the commands need: key releases, mouse presses, focus.
class ReportListView : public QTreeView
{
    Q_OBJECT
public:
    explicit ReportListView(ListViewModel* model, QWidget* parent = nullptr);
    ListViewModel* listModel() const { return m_model; }

Q_SIGNALS:
    void keyReleased(int keyCode, int shift);
    // button: 1 left, 2 right, 4 middle; at: the pointer on the screen.
    void mousePressed(int button, const QPoint& at);
    void gotFocus();
    void listDoubleClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void updateGeometries() override;

private:
    void syncColumnWidth(int column);
    ListViewModel* m_model;
    PressedKeys m_keys;
};

// The large-icon view of ProfileList.
class ProfileListView : public QListView
{
    Q_OBJECT
public:
    explicit ProfileListView(ListViewModel* model, QWidget* parent = nullptr);

Q_SIGNALS:
    void keyReleased(int keyCode, int shift);
    void mousePressed(int button, const QPoint& at);
    void listDoubleClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    PressedKeys m_keys;
};

// Twips to pixels and back at the widget's logical DPI (1440 twips an inch).
int TwipsToPixels(double twips, const QWidget* widget);
double PixelsToTwips(int pixels, const QWidget* widget);
