#include "ui/ListViews.h"

#include "session/ListViewModel.h"
#include "session/ResultListModel.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include <cmath>
#include <utility>
#include <vector>

// Delete gives 46, and letters and digits keep Qt's value, so Key_A gives 65. Other keys give 0.
int KeyCodeOf(int qtKey)
{
    if (qtKey == Qt::Key_Delete)
        return 46;
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    return 0;
}

// The bits add up: Ctrl+Shift gives 3.
int ShiftStateOf(Qt::KeyboardModifiers modifiers)
{
    int shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= 1;
    if (modifiers & Qt::ControlModifier)
        shift |= 2;
    if (modifiers & Qt::AltModifier)
        shift |= 4;
    return shift;
}

// Auto-repeat sends further presses while the key is held; skipping them keeps the modifiers of
// the first.
void PressedKeys::pressed(const QKeyEvent* event)
{
    if (!event->isAutoRepeat())
        m_modifiers.insert(event->key(), event->modifiers());
}

// For Ctrl+A with Ctrl let go first, the release of A no longer carries Ctrl, but the stored press
// still gives 2. The entry is then removed, so it cannot affect a later release. A release whose
// press was not seen here falls back to its own modifiers.
int PressedKeys::shiftOnRelease(const QKeyEvent* event)
{
    Qt::KeyboardModifiers modifiers = event->modifiers();
    if (const auto pressed = m_modifiers.constFind(event->key()); pressed != m_modifiers.constEnd()) {
        modifiers = *pressed;
        m_modifiers.erase(pressed);
    }
    return ShiftStateOf(modifiers);
}

// A twip is 1/1440 inch, so 1455 twips at 96 dots per inch give 97 pixels. Without a widget 96 is
// assumed.
int TwipsToPixels(double twips, const QWidget* widget)
{
    const double dpi = widget ? widget->logicalDpiY() : 96.0;
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

double PixelsToTwips(int pixels, const QWidget* widget)
{
    const double dpi = widget ? widget->logicalDpiY() : 96.0;
    return pixels * 1440.0 / dpi;
}

namespace {

int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

} // namespace

void IconDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString key = index.data(ListViewModel::IconKeyRole).toString();
    if (key.isEmpty())
        return;
    option->icon = iconFor(key);
    // Without this flag the style leaves no room for the icon and does not draw it.
    option->features |= QStyleOptionViewItem::HasDecoration;
}

namespace {

// The style's icon for a file or folder that has none of its own. The style
// decodes every size of it at each call, and the rows of every file type and
// view share it: decoded once.
QIcon styleIcon(QStyle::StandardPixmap which)
{
    static std::vector<std::pair<QStyle::StandardPixmap, QIcon>> decoded;
    for (const auto& [pixmap, icon] : decoded) {
        if (pixmap == which)
            return icon;
    }
    // Let go with the application: an image cannot be freed after it.
    if (decoded.empty())
        qAddPostRoutine([] { decoded.clear(); });
    decoded.emplace_back(which, QApplication::style()->standardIcon(which));
    return decoded.back().second;
}

} // namespace

QIcon IconDelegate::iconFor(const QString& key) const
{
    const QLatin1String filePrefix(FileIconKeyPrefix);
    QString cacheKey = key;
    if (key.startsWith(filePrefix)) {
        // One icon per file type: the suffix decides, as the desktop's file types do.
        const QFileInfo info(key.mid(filePrefix.size()));
        cacheKey = filePrefix + info.suffix().toLower();
        if (const auto cached = m_cache.constFind(cacheKey); cached != m_cache.constEnd())
            return *cached;
        static QFileIconProvider provider;
        QIcon icon = provider.icon(info);
        if (icon.isNull())
            icon = styleIcon(QStyle::SP_FileIcon);
        m_cache.insert(cacheKey, icon);
        return icon;
    }
    if (const auto cached = m_cache.constFind(cacheKey); cached != m_cache.constEnd())
        return *cached;
    const QLatin1String outcomePrefix(OutcomeIconKeyPrefix);
    if (key.startsWith(outcomePrefix)) {
        // What the last synchronisation did with the row: the desktop theme's
        // icon where it has one, else the style's.
        static const std::pair<const char*, std::pair<const char*, QStyle::StandardPixmap>> outcomes[] = {
            {"copied", {"emblem-ok-symbolic", QStyle::SP_DialogApplyButton}},
            {"deleted", {"user-trash-symbolic", QStyle::SP_TrashIcon}},
            {"renamed", {"document-edit-symbolic", QStyle::SP_FileDialogContentsView}},
            {"failed", {"dialog-error-symbolic", QStyle::SP_MessageBoxCritical}},
            {"stopped", {"media-playback-pause-symbolic", QStyle::SP_MediaPause}},
            {"unchecked", {"list-remove-symbolic", QStyle::SP_DialogCancelButton}},
            {"not-this-way", {"action-unavailable-symbolic", QStyle::SP_DialogCancelButton}},
        };
        const QString name = key.mid(outcomePrefix.size());
        QIcon icon;
        for (const auto& [outcome, look] : outcomes) {
            if (name == QLatin1String(outcome)) {
                icon = QIcon::fromTheme(QLatin1String(look.first));
                if (icon.isNull())
                    icon = styleIcon(look.second);
            }
        }
        m_cache.insert(cacheKey, icon);
        return icon;
    }
    QIcon icon = QIcon::fromTheme(key);
    if (icon.isNull())
        icon = styleIcon(QStyle::SP_DirIcon);
    m_cache.insert(cacheKey, icon);
    return icon;
}

ReportListView::ReportListView(ListViewModel* model, QWidget* parent) : QTreeView(parent), m_model(model)
{
    setObjectName(model->name());
    setAccessibleName(model->name());
    setModel(model);
    // Has to follow setModel, which installs a fresh selection model of its own. With the model's
    // one in place, code holding just the model can reach the selected rows.
    setSelectionModel(model->selectionModel());
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new IconDelegate(this));
    setIconSize(QSize(16, 16));
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // Otherwise the header would widen narrow columns to the style's minimum.
    header()->setMinimumSectionSize(0);
    // The model counts columns from 1, the header from 0.
    for (int column = 1; column <= model->columns(); ++column)
        syncColumnWidth(column);
    connect(model, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int c = first; c <= last; ++c)
                    syncColumnWidth(c + 1);
            });
    connect(model, &ListViewModel::columnWidthChanged, this, &ReportListView::syncColumnWidth);
    // A width the person drags is kept in the model, in twips.
    connect(header(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        const double twips = PixelsToTwips(size, this);
        // A resize that came from the model is not written back. A width of 1000 twips shows as 67
        // pixels at 96 dots per inch; storing that would turn it into 1005.
        if (TwipsToPixels(m_model->columnWidth(logical + 1), this) != size)
            m_model->setColumnWidth(logical + 1, twips);
    });
}

// A width that rounds to 0 pixels hides the column, and a larger one brings it back.
void ReportListView::syncColumnWidth(int column)
{
    const int pixels = TwipsToPixels(m_model->columnWidth(column), this);
    if (pixels == 0)
        setColumnHidden(column - 1, true);
    else {
        setColumnHidden(column - 1, false);
        if (header()->sectionSize(column - 1) != pixels)
            header()->resizeSection(column - 1, pixels);
    }
}

void ReportListView::keyPressEvent(QKeyEvent* event)
{
    // Noted before the Ctrl+A return, so that the release of A still finds its modifiers.
    m_keys.pressed(event);
    // Ctrl+A checks every row (on its release); selecting them all as well would
    // leave the whole list to the next Delete.
    if (event->matches(QKeySequence::SelectAll)) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ReportListView::keyReleaseEvent(QKeyEvent* event)
{
    QTreeView::keyReleaseEvent(event);
    // A held key also sends releases while it repeats; just the final one is reported.
    if (!event->isAutoRepeat())
        Q_EMIT keyReleased(KeyCodeOf(event->key()), m_keys.shiftOnRelease(event));
}

void ReportListView::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
    Q_EMIT mousePressed(buttonCode(event->button()), event->globalPosition().toPoint());
}

void ReportListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT listDoubleClicked();
}

void ReportListView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    Q_EMIT gotFocus();
}

// Delivers only this view's queued calls; other posted events wait their turn.
void ReportListView::updateGeometries()
{
    QTreeView::updateGeometries();
    // The scroll bars show or hide through queued calls: taken now, the view
    // is painted once at its new size when rows arrive, not first at its old
    // size and then again beside its scroll bars. Within a paint, the view is
    // not resized under it.
    if (!viewport()->testAttribute(Qt::WA_WState_InPaintEvent))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

ProfileListView::ProfileListView(ListViewModel* model, QWidget* parent) : QListView(parent)
{
    setObjectName(model->name());
    setAccessibleName(tr("Profile Entries"));
    setModel(model);
    setSelectionModel(model->selectionModel());
    setViewMode(QListView::IconMode);
    setIconSize(QSize(32, 32));
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
    setWrapping(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view shows one cell of each entry's seven: a click or an arrow key
    // selects the whole entry, as the entry commands read it.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new IconDelegate(this));
    setToolTip(tr("Right Click for Menu"));
    connect(model, &ListViewModel::fontSizeChanged, this, [this](double points) {
        QFont f = font();
        f.setPointSizeF(points);
        setFont(f);
    });
}

// Unlike in ReportListView, Ctrl+A goes on to the base class, which selects all entries.
void ProfileListView::keyPressEvent(QKeyEvent* event)
{
    m_keys.pressed(event);
    QListView::keyPressEvent(event);
}

void ProfileListView::keyReleaseEvent(QKeyEvent* event)
{
    QListView::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        Q_EMIT keyReleased(KeyCodeOf(event->key()), m_keys.shiftOnRelease(event));
}

void ProfileListView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    Q_EMIT mousePressed(buttonCode(event->button()), event->globalPosition().toPoint());
}

// Sent for a left double click on empty space too; no row goes with the signal.
void ProfileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT listDoubleClicked();
}
