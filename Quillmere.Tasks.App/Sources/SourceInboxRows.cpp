/*
 * Builds the incoming panel's rows as widgets and turns clicks on them into signals that carry the
 * row object. The list follows the edits of its collection and keeps one container per row, looked
 * up by row pointer. A container creates its controls once, by the row's type, and refills them
 * whenever its entry reports a change. A click travels from a control to the container's signal
 * and on to the list's signal, so a listener only has to connect to the list. The expander works
 * apart from these: it shows or hides a content widget handed to it.
 */
#include "Quillmere.Tasks.App/Sources/SourceInboxRows.h"

#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/LinkButton.h"
#include "Quillmere.Tasks.App/Sources/SourceIncomingRows.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/Items.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App::Views {

// ---- expander ----

SourceInboxExpander::SourceInboxExpander(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("SourceInboxExpander"));
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setArrowType(Qt::RightArrow);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // clicked comes from a user's click and not from setChecked, so Apply runs once per change;
    // the button has already flipped when it arrives.
    connect(this, &QToolButton::clicked, this, [this](bool checked) { Apply(checked); });
}

void SourceInboxExpander::SetContent(QWidget* content)
{
    m_content = content;
    // New content takes on the current state at once and without a signal. Null is accepted and
    // leaves the expander without content.
    if (m_content)
        m_content->setVisible(IsExpanded());
}

void SourceInboxExpander::SetExpanded(bool expanded)
{
    if (expanded == IsExpanded())
        return;
    // setChecked does not raise clicked, so Apply has to be called by hand here.
    setChecked(expanded);
    Apply(expanded);
}

void SourceInboxExpander::Apply(bool expanded)
{
    setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (expanded) {
        // The button is already checked at this point, so a listener that asks IsExpanded gets
        // true. m_content is read only afterwards, so content set by a listener is shown too.
        Q_EMIT Expanding();
        if (m_content)
            m_content->setVisible(true);
    } else {
        if (m_content)
            m_content->setVisible(false);
        Q_EMIT Collapsed();
    }
}

// ---- row containers ----

SourceInboxRowContainer::SourceInboxRowContainer(QObject* row, QWidget* parent) : QFrame(parent), m_row(row)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // An item row takes focus itself (Delete declines it): the keyboard focus ring shows on it.
    setProperty("focusRing", true);
    Build();
    // The name of the changed member is ignored: any change refills the whole row.
    if (auto* entry = qobject_cast<SourceInboxEntry*>(m_row))
        connect(entry, &SourceInboxEntry::PropertyChanged, this, [this] { Update(); });
    Update();
}

// Runs once, before the first Update. The object names set here are the only link to the controls:
// Update and Actions find them by name, so a renamed control would silently stop being filled or
// listed. A row of some other type gets an empty layout.
void SourceInboxRowContainer::Build()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    if (auto* group = qobject_cast<SourceIncomingGroup*>(m_row)) {
        auto* header = new QPushButton(this);
        header->setObjectName(QStringLiteral("GroupHeader"));
        header->setFlat(true);
        // sized to its text at the left, as the rows' titles are (a stretched push button centres it)
        layout->addWidget(header);
        layout->addStretch(1);
        connect(header, &QPushButton::clicked, this, [this] { Q_EMIT Activate(m_row); });
        Q_UNUSED(group);
    } else if (qobject_cast<SourceIncomingMore*>(m_row)) {
        auto* more = new Controls::LinkButton(this);
        more->setObjectName(QStringLiteral("More"));
        layout->addWidget(more);
        layout->addStretch(1);
        connect(more, &QPushButton::clicked, this, [this] { Q_EMIT Activate(m_row); });
    } else if (qobject_cast<SourceIncomingRow*>(m_row)) {
        auto* mark = new QLabel(QStringLiteral("\u2713"), this);
        mark->setObjectName(QStringLiteral("SelectionMark"));
        // Fading the mark rather than hiding it keeps its place in the layout, so the texts do not
        // shift sideways when the selection changes.
        mark->setGraphicsEffect(new QGraphicsOpacityEffect(mark));
        layout->addWidget(mark);
        auto* texts = new QVBoxLayout;
        auto* original = new Controls::LinkButton(this);
        original->setObjectName(QStringLiteral("Original"));
        // Left alignment keeps the link at its own width; a press to the right of it lands on the
        // container and counts as a click on the row.
        texts->addWidget(original, 0, Qt::AlignLeft);
        auto* subtitle = new QLabel(this);
        subtitle->setObjectName(QStringLiteral("Subtitle"));
        subtitle->setTextFormat(Qt::PlainText);
        texts->addWidget(subtitle);
        layout->addLayout(texts, 1);
        auto* accept = new QPushButton(Strings::Get(QStringLiteral("SourceInbox_Accept")), this);
        accept->setObjectName(QStringLiteral("Accept"));
        auto* decline = new QPushButton(Strings::Get(QStringLiteral("SourceInbox_Decline")), this);
        decline->setObjectName(QStringLiteral("Decline"));
        layout->addWidget(accept);
        layout->addWidget(decline);
        connect(original, &QPushButton::clicked, this, [this] { Q_EMIT Original(m_row); });
        connect(accept, &QPushButton::clicked, this, [this] { Q_EMIT Accept(m_row); });
        connect(decline, &QPushButton::clicked, this, [this] { Q_EMIT Decline(m_row); });
    }
}

void SourceInboxRowContainer::Update()
{
    auto* entry = qobject_cast<SourceInboxEntry*>(m_row);
    if (!entry)
        return;
    // Remote text: plain text only (a push button never interprets markup; a label is told so).
    Controls::Automation::SetName(this, entry->Title());
    if (auto* group = qobject_cast<SourceIncomingGroup*>(m_row)) {
        if (auto* header = findChild<QPushButton*>(QStringLiteral("GroupHeader"))) {
            // The title holds the source's list name: a "&" in it is text, not a mnemonic.
            const QString title = QString(group->Title()).replace(u'&', QStringLiteral("&&"));
            // The glyph is not drawn. It only tells the state: U+E70D means expanded and picks the
            // down triangle, anything else the right one. With the doubling above, "R&D" is set as
            // "R&&D" and shows as "R&D".
            header->setText(
                (group->Glyph() == QString(QChar(0xE70D)) ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ")) +
                title);
            // The accessible name takes the title without the doubled "&" and without the
            // triangle.
            Controls::Automation::SetName(header, group->Title());
        }
    } else if (qobject_cast<SourceIncomingMore*>(m_row)) {
        if (auto* more = findChild<QPushButton*>(QStringLiteral("More")))
            more->setText(entry->Title());
    } else if (auto* item = qobject_cast<SourceIncomingRow*>(m_row)) {
        if (auto* original = findChild<QPushButton*>(QStringLiteral("Original")))
            original->setText(QString(item->Title()).replace(u'&', QStringLiteral("&&")));
        if (auto* subtitle = findChild<QLabel*>(QStringLiteral("Subtitle"))) {
            subtitle->setText(item->Subtitle());
            // A hidden label takes no room, so a row without group and due date is one line high.
            subtitle->setVisible(!item->Subtitle().isEmpty());
        }
        if (auto* mark = findChild<QLabel*>(QStringLiteral("SelectionMark")))
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(mark->graphicsEffect()))
                effect->setOpacity(item->SelectionOpacity());
        setProperty("selected", item->IsSelected());
    }
}

// The order of the names is the order of the result. Names that the row's type lacks are not found
// and drop out, so an item row yields at most Original, Accept and Decline. isVisibleTo asks about
// visibility relative to the container, so the answer stays the same while the panel itself is
// hidden.
QList<QWidget*> SourceInboxRowContainer::Actions() const
{
    QList<QWidget*> actions;
    for (const char* name : {"GroupHeader", "More", "Original", "Accept", "Decline"}) {
        auto* control = findChild<QWidget*>(QString::fromLatin1(name));
        if (control && control->isEnabled() && control->isVisibleTo(const_cast<SourceInboxRowContainer*>(this)))
            actions.append(control);
    }
    return actions;
}

void SourceInboxRowContainer::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    // Raised on the press, not the release. An enabled button takes its own press, so Accept or
    // Decline does not also raise Clicked.
    if (event->button() == Qt::LeftButton && qobject_cast<SourceIncomingRow*>(m_row))
        Q_EMIT Clicked(m_row);
}

// ---- rows list ----

SourceInboxRowsList::SourceInboxRowsList(Views::Items& rows, QWidget* parent)
    : QScrollArea(parent), m_rows(rows), m_host(new QWidget(this)), m_layout(new QVBoxLayout(m_host))
{
    setObjectName(QStringLiteral("SourceInboxRows"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch stays behind the rows and takes the spare height, which keeps them at the top.
    // As nothing stands before the rows, a row's index in the collection is also its index in the
    // layout.
    m_layout->addStretch(1);
    setWidget(m_host);

    connect(&m_rows, &Items::inserted, this, [this](int index, QObject* row) {
        SourceInboxRowContainer* container = Make(row);
        m_layout->insertWidget(index, container);
        // A layout shows a new child only later; the keyboard may focus it at once.
        container->show();
    });
    connect(&m_rows, &Items::removed, this, [this](int, QObject* row) {
        // take drops the entry first, so lookups no longer find the leaving container. deleteLater
        // keeps it alive until the event loop runs again, because the removal may come from a
        // click inside this very row.
        if (SourceInboxRowContainer* container = m_containers.take(row)) {
            m_layout->removeWidget(container);
            container->hide();
            container->deleteLater();
        }
    });
    connect(&m_rows, &Items::moved, this, [this](int, int to, QObject* row) {
        if (SourceInboxRowContainer* container = m_containers.value(row)) {
            // The container is taken out before it is put back, so "to" counts without it: moving
            // A from 0 to 2 in A, B, C leaves B, C, and inserting at 2 gives B, C, A.
            m_layout->removeWidget(container);
            m_layout->insertWidget(to, container);
        }
    });
    connect(&m_rows, &Items::reset, this, [this] { Reset(); });
    Reset();
}

// Registers the container under its row and passes its signals on. Placing it in the layout and
// showing it is left to the caller, who knows the index.
SourceInboxRowContainer* SourceInboxRowsList::Make(QObject* row)
{
    auto* container = new SourceInboxRowContainer(row, m_host);
    m_containers.insert(row, container);
    connect(container, &SourceInboxRowContainer::Clicked, this, &SourceInboxRowsList::ItemClicked);
    connect(container, &SourceInboxRowContainer::Accept, this, &SourceInboxRowsList::AcceptClicked);
    connect(container, &SourceInboxRowContainer::Decline, this, &SourceInboxRowsList::DeclineClicked);
    connect(container, &SourceInboxRowContainer::Original, this, &SourceInboxRowsList::OriginalClicked);
    connect(container, &SourceInboxRowContainer::Activate, this, &SourceInboxRowsList::EntryActivated);
    return container;
}

void SourceInboxRowsList::Reset()
{
    // Only the containers are touched here, not the old row objects. Once they are out, the layout
    // holds just the stretch, so the inserts below can start at 0.
    for (SourceInboxRowContainer* container : std::as_const(m_containers)) {
        m_layout->removeWidget(container);
        container->hide();
        container->deleteLater();
    }
    m_containers.clear();
    for (int i = 0; i < m_rows.Count(); ++i) {
        SourceInboxRowContainer* container = Make(m_rows.At(i));
        m_layout->insertWidget(i, container);
        container->show();
    }
}

int SourceInboxRowsList::Count() const
{
    return m_rows.Count();
}

SourceInboxRowContainer* SourceInboxRowsList::ContainerAt(int index) const
{
    if (index < 0 || index >= m_rows.Count())
        return nullptr;
    return m_containers.value(m_rows.At(index));
}

int SourceInboxRowsList::IndexOf(const QWidget* container) const
{
    const auto* c = qobject_cast<const SourceInboxRowContainer*>(container);
    // Comparing with the registered container rejects one from another list and one already
    // removed that still waits for its deletion.
    if (!c || m_containers.value(c->Row()) != c)
        return -1;
    return m_rows.IndexOf(c->Row());
}

void SourceInboxRowsList::ScrollTo(int index)
{
    if (SourceInboxRowContainer* container = ContainerAt(index)) {
        // Layouts normally settle later in the event loop; sizing the host now lets the scroll
        // position take in rows that were just inserted.
        m_host->adjustSize();
        ensureWidgetVisible(container, 0, 0);
    }
}

} // namespace Quillmere::Tasks::App::Views
