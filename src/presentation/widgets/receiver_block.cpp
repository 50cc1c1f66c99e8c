/*
 * Builds the form block where a receiver's type, ID, name and address are entered, with saved
 * receivers offered as suggestions. An edit never changes the stored party: it copies the draft,
 * alters the copy and sends it out with a path such as "receiver.address.street", and the new
 * value becomes current once the caller hands it back through setParty. Setters end in one refresh
 * that pushes party, errors and visibility into the widgets. Suggestions take their own path: one
 * sorted index is shared by the search box and the ID and name fields, and each filters it into
 * its own list model behind a completer popup. A pick goes out as the saved receiver itself,
 * leaving the caller to turn it into a party.
 */
#include "presentation/widgets/receiver_block.h"

#include "core/utils/arabic_text.h"
#include "l10n/formats.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/theme/fonts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace ravlo {

namespace {

constexpr Tx noId{u"No ID", u"بدون رقم"};
constexpr Tx searchHint{u"Search saved receivers: name, RIN or city",
                        u"ابحث في المستلمين المحفوظين: الاسم أو رقم التسجيل أو المدينة"};
constexpr Tx savedWord{u" saved", u" محفوظ"};
constexpr Tx receiverType{u"Receiver type", u"نوع المُستلِم"};
constexpr Tx business{u"Business", u"شركة"};
constexpr Tx individual{u"Individual", u"شخص طبيعي"};
constexpr Tx foreign{u"Foreign", u"أجنبي"};
constexpr Tx rinLabel{u"Registration number (RIN)", u"رقم التسجيل الضريبي"};
constexpr Tx nationalIdLabel{u"National ID", u"الرقم القومي"};
constexpr Tx foreignIdLabel{u"Foreign tax ID", u"الرقم الضريبي الأجنبي"};
constexpr Tx nameLabel{u"Name", u"الاسم"};

// One row describes one text field of an address, so that creating, filling, labelling, hiding and
// reporting errors can all be loops over the same table.
struct AddressPart
{
    // Serves both as the widget's object name, which AddressFields::field looks up, and as the
    // last segment of the path reported with an edit.
    const char16_t *name;
    Tx label;
    bool optional;
    // A pointer to member lets the same loop body read and write whichever draft field the row
    // stands for.
    QString AddressDraft::*member;
};

// The row order is the order on screen, and AddressFields pairs m_texts[i] with addressParts[i],
// so the text fields must be created from this table without skipping or reordering rows.
const AddressPart addressParts[] = {
    {u"governate", {u"Governorate", u"المحافظة"}, false, &AddressDraft::governate},
    {u"regionCity", {u"City / region", u"المدينة / المنطقة"}, false, &AddressDraft::regionCity},
    {u"street", {u"Street", u"الشارع"}, false, &AddressDraft::street},
    {u"buildingNumber", {u"Building", u"رقم المبنى"}, false, &AddressDraft::buildingNumber},
    {u"postalCode", {u"Postal code", u"الرمز البريدي"}, true, &AddressDraft::postalCode},
    {u"floor", {u"Floor", u"الدور"}, true, &AddressDraft::floor},
    {u"room", {u"Room", u"الغرفة"}, true, &AddressDraft::room},
    {u"landmark", {u"Landmark", u"علامة مميزة"}, true, &AddressDraft::landmark},
};
constexpr Tx countryLabel{u"Country", u"الدولة"};

QString partName(const AddressPart &part) { return QString::fromUtf16(part.name); }

IconSubject partyIcon(PartyType type)
{
    switch (type) {
    case PartyType::business: return IconSubject::business;
    case PartyType::person: return IconSubject::person;
    case PartyType::foreigner: return IconSubject::globe;
    }
    // Reached only for a number outside the enum, which is possible because the delegate casts the
    // party type back from a plain int.
    return IconSubject::business;
}

// Stored texts and the typed needle must both pass through here; if only one side were normalised,
// a receiver could fail to match its own name.
QString searchForm(const QString &text) { return normalizeArabic(text.toLower()); }

// Used for the delegate's size hint and for sizing the popup, so the two have to agree.
constexpr int suggestionRowHeight = 52;

// A suggestion: the party's icon, its trimmed name, and the details line under it.
class ReceiverDelegate final : public QStyledItemDelegate
{
public:
    // The owner is both the parent that deletes the delegate and the widget whose theme it reads
    // on each paint, so a theme change shows at the next repaint.
    explicit ReceiverDelegate(QWidget *owner) : QStyledItemDelegate(owner), m_owner(owner) {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {280, suggestionRowHeight}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const AppTheme theme = themeFor(m_owner);
        const J8Tokens &t = theme.tokens;
        p->save();
        if (option.state & QStyle::State_Selected)
            p->fillRect(option.rect, option.palette.color(QPalette::Highlight));
        // A 52 px row leaves 40 px after the 6 px insets, which is split into two 20 px text lines
        // below.
        const QRect inner = option.rect.adjusted(12, 6, -12, -6);
        const bool rtl = option.direction == Qt::RightToLeft;
        // The rectangle is worked out for left-to-right and then mirrored inside the row by
        // visualRect, so in Arabic the icon lands on the right.
        const QRect icon = QStyle::visualRect(option.direction, inner, QRect(inner.left(), inner.center().y() - 10, 20, 20));
        // Roles UserRole + 1 (type) and UserRole + 2 (details line) must stay in step with
        // SavedReceiverModel::data.
        themedIcon(partyIcon(PartyType(index.data(Qt::UserRole + 1).toInt())), t.inkSoft).paint(p, icon);
        // Keeps 32 px free on the icon's side, 20 for the icon and 12 as a gap: the left edge
        // moves in left-to-right, the right edge in right-to-left.
        const QRect text = inner.adjusted(rtl ? 0 : 32, 0, rtl ? -32 : 0, 0);
        const QFont nameFont = theme.font(TextRole::bodyMedium);
        const QFont detailFont = theme.font(TextRole::bodySmall);
        const int half = text.height() / 2;
        p->setFont(nameFont);
        p->setPen(t.ink);
        p->drawText(QRect(text.left(), text.top(), text.width(), half), Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        p->setFont(detailFont);
        p->setPen(t.inkMuted);
        // The second line takes whatever is left after the first, so an odd height loses no pixel:
        // 41 splits into 20 and 21.
        p->drawText(QRect(text.left(), text.top() + half, text.width(), text.height() - half), Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(detailFont).elidedText(index.data(Qt::UserRole + 2).toString(), Qt::ElideRight, text.width()));
        p->restore();
    }

private:
    QWidget *m_owner;
};

QCompleter *receiverList(SavedReceiverModel *model, QLineEdit *box, int maxHeight, QWidget *owner)
{
    QCompleter *completer = makeSuggestionList(model, box, suggestionRowHeight, maxHeight, owner);
    completer->popup()->setItemDelegate(new ReceiverDelegate(owner));
    return completer;
}

// The suggestions of a receiver box: refilled when the box gains the focus (not when the list
// hands it back), keys handled while the list is open. True when the event was taken.
bool takeSuggestionEvent(QEvent *event, QCompleter *completer, const std::function<void()> &refill,
                         const std::function<void(int)> &choose)
{
    // Hiding the popup can return the focus to the box with PopupFocusReason; refilling then would
    // open again the list that a pick has just closed.
    if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        refill();
    // A focus event is never reported as taken, so the edit still handles it. Keys are intercepted
    // only while the list is open, and otherwise keep their usual meaning in the edit.
    return event->type() == QEvent::KeyPress && completer->popup()->isVisible() &&
           handleSuggestionKeys(completer, static_cast<QKeyEvent *>(event), choose);
}

} // namespace

QString receiverDetails(const AppLocalizations &l10n, const SavedReceiver &receiver)
{
    QStringList parts{label(receiver.party.type, l10n)};
    const QString id = receiver.party.id.trimmed();
    // An ID made only of spaces counts as missing, since it is trimmed before the test.
    parts << (id.isEmpty() ? noId.text(l10n) : id);
    const QString city = receiver.party.address.regionCity.trimmed();
    if (!city.isEmpty())
        parts << city;
    return Formats::join(parts);
}

// Sorting comes before the search texts are built, so that m_search[i] always belongs to
// m_sorted[i]. Neither list changes afterwards, which lets several widgets share one index through
// pointers to const.
SavedReceiverIndex::SavedReceiverIndex(QList<SavedReceiver> receivers) : m_sorted(std::move(receivers))
{
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [](const SavedReceiver &a, const SavedReceiver &b) {
        // Settles the pairs where just one side has a date, so the comparison below only sees both
        // dates or neither. Entries used on day 3, never and day 5 come out as day 5, day 3,
        // never.
        if (a.lastUsedAt.has_value() != b.lastUsedAt.has_value())
            return a.lastUsedAt.has_value();
        // Two receivers that were never used compare as equal, and the stable sort then leaves
        // them in the order the caller gave.
        return a.lastUsedAt && a.lastUsedAt->isAfter(*b.lastUsedAt);
    });
    m_search.reserve(size_t(m_sorted.size()));
    for (const SavedReceiver &r : std::as_const(m_sorted)) {
        m_search.push_back({searchForm(r.party.name), searchForm(r.party.id), searchForm(r.party.address.regionCity),
                            searchForm(r.party.address.governate), searchForm(r.mobileNumber)});
    }
}

std::vector<int> SavedReceiverIndex::options(const QString &text, int limit) const
{
    // The same test as SavedReceiver::matches, on texts normalised once.
    const QString needle = searchForm(text.trimmed());
    std::vector<int> rows;
    // The scan stops as soon as the limit is reached. Since the rows are walked in last-use order,
    // the matches left out are the less recently used ones.
    for (int i = 0; i < size() && int(rows.size()) < limit; ++i) {
        const auto &fields = m_search[size_t(i)];
        // An empty needle accepts every row, so focusing an empty box with 50 saved receivers
        // offers rows 0 to 19 under the default limit. Otherwise one of the five fields containing
        // the text is enough.
        if (needle.isEmpty() || std::any_of(fields.begin(), fields.end(), [&](const QString &f) { return f.contains(needle); }))
            rows.push_back(i);
    }
    return rows;
}

void SavedReceiverModel::setRows(std::shared_ptr<const SavedReceiverIndex> index, std::vector<int> rows)
{
    // The rows are positions in this particular index, so both are swapped inside one model reset;
    // new rows read against an old index would name the wrong receivers. Sharing ownership keeps
    // the index alive while the list shows it, even after the widget has been given a newer one.
    beginResetModel();
    m_index = std::move(index);
    m_rows = std::move(rows);
    endResetModel();
}

// A flat list has no children, so a valid parent yields 0. Before the first setRows there are no
// rows either, which keeps data away from the index pointer while it is still null.
int SavedReceiverModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant SavedReceiverModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SavedReceiver &r = receiver(index.row());
    switch (role) {
    case Qt::DisplayRole: return r.party.name.trimmed();
    case Qt::UserRole + 1: return int(r.party.type);
    case Qt::UserRole + 2: return receiverDetails(activeL10n(), r);
    default: return {};
    }
}

SavedReceiverField::SavedReceiverField(QString value, QString label, bool isId, QWidget *parent)
    : ThemedWidget(parent), m_value(std::move(value)), m_label(std::move(label)), m_isId(isId),
      m_index(std::make_shared<SavedReceiverIndex>(QList<SavedReceiver>()))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new FieldLineEdit(m_value);
    // An ID reads left to right even when the interface is Arabic.
    if (isId)
        m_edit->setLayoutDirection(Qt::LeftToRight);
    m_edit->addAction(themedIcon(IconSubject::expandMore, tokens().inkMuted), QLineEdit::TrailingPosition);
    m_edit->installEventFilter(this);
    m_shell = new FieldShell(m_edit, m_label, this);
    layout->addWidget(m_shell);
    m_model = new SavedReceiverModel(this);
    m_completer = receiverList(m_model, m_edit, 300, this);
    // QCompleter::activated is overloaded; the index form is picked because the row identifies the
    // receiver, whereas the text could be shared by two receivers with the same name.
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) { choose(index.row()); });
    // textEdited fires for the user's typing but not for setText, so filling the box from setValue
    // or choose neither reports an edit nor opens the list.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        Q_EMIT changed(text);
        refill();
    });
    connect(m_edit, &FieldLineEdit::focusLost, this, &SavedReceiverField::blurred);
    shellDecoration(m_edit, {m_label, true, false, std::nullopt});
}

// Text is not replaced while the user is in the box. Typing "12 " into the ID field reports the
// trimmed "12"; writing that back at once would swallow the space and move the cursor.
void SavedReceiverField::setValue(const QString &value)
{
    m_value = value;
    if (value != m_edit->text() && !m_edit->hasFocus())
        m_edit->setText(value);
}

void SavedReceiverField::setLabel(const QString &label)
{
    m_label = label;
    m_shell->setLabel(label);
    // The error flag is read back from the edit's "error" property, so giving a new label does not
    // drop the error state recorded there.
    shellDecoration(m_edit, {m_label, true, m_edit->property("error").toBool(), std::nullopt});
}

void SavedReceiverField::setError(const std::optional<QString> &error)
{
    m_shell->setError(error);
    shellDecoration(m_edit, {m_label, true, error.has_value(), std::nullopt});
}

// Builds a private index for this field; setSavedIndex instead shares one that has already been
// sorted and normalised.
void SavedReceiverField::setSavedReceivers(const QList<SavedReceiver> &receivers)
{
    setSavedIndex(std::make_shared<SavedReceiverIndex>(receivers));
}

// Takes effect at the next refill. A list already open keeps its rows together with the index they
// were made from.
void SavedReceiverField::setSavedIndex(std::shared_ptr<const SavedReceiverIndex> index) { m_index = std::move(index); }

void SavedReceiverField::setNumberKeyboard(bool number)
{
    // This is a hint for on-screen keyboards and does not stop other characters from being typed
    // or pasted.
    m_edit->setInputMethodHints(number ? Qt::ImhDigitsOnly : Qt::ImhNone);
}

// Runs on focus and after each typed change. The model is renewed even when the popup is not to be
// shown, so its rows always match the latest search.
void SavedReceiverField::refill()
{
    m_model->setRows(m_index, m_index->options(m_edit->text()));
    if (!m_edit->hasFocus() || m_model->rowCount() == 0) {
        m_completer->popup()->hide();
        return;
    }
    showSuggestions(m_completer, m_edit, layoutDirection(), 280, 560);
}

void SavedReceiverField::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Copied rather than referenced, because a handler of picked may replace the data behind the
    // model while the signal is still being delivered.
    const SavedReceiver receiver = m_model->receiver(row);
    m_completer->popup()->hide();
    // setText raises no textEdited, so a pick is announced by picked alone and not also as a typed
    // change.
    m_edit->setText(m_isId ? receiver.party.id.trimmed() : receiver.party.name.trimmed());
    Q_EMIT picked(receiver);
}

bool SavedReceiverField::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from the edit, so a key the list has used does not also act on
    // the text.
    if (watched == m_edit && takeSuggestionEvent(event, m_completer, [this] { refill(); }, [this](int row) { choose(row); }))
        return true;
    return ThemedWidget::eventFilter(watched, event);
}

SavedReceiverSearch::SavedReceiverSearch(QWidget *parent)
    : ThemedWidget(parent), m_index(std::make_shared<SavedReceiverIndex>(QList<SavedReceiver>()))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new FieldLineEdit(this);
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit);
    // This layout sits on the edit itself: the stretch pushes the count to the trailing end, over
    // the text area that retranslate keeps free with a margin.
    auto *row = new QHBoxLayout(m_edit);
    row->setContentsMargins(12, 0, 12, 0);
    row->addStretch();
    m_count = new QLabel(m_edit);
    m_count->setTextFormat(Qt::PlainText);
    // Clicks on the count pass through to the edit, so they place the cursor as clicks elsewhere
    // in the box do.
    m_count->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_count);
    m_model = new SavedReceiverModel(this);
    m_completer = receiverList(m_model, m_edit, 320, this);
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) { choose(index.row()); });
    connect(m_edit, &QLineEdit::textEdited, this, &SavedReceiverSearch::refill);
    // These two come last because they style and fill the edit and the count label created above.
    refreshTheme();
    retranslate();
}

void SavedReceiverSearch::setSavedIndex(std::shared_ptr<const SavedReceiverIndex> index)
{
    m_index = std::move(index);
    // Called for the count, not the language: the number shown and the margin reserved for it both
    // depend on the index.
    retranslate();
}

QString SavedReceiverSearch::countText() const { return m_count->text(); }

void SavedReceiverSearch::refill()
{
    m_model->setRows(m_index, m_index->options(m_edit->text()));
    if (!m_edit->hasFocus() || m_model->rowCount() == 0) {
        m_completer->popup()->hide();
        return;
    }
    showSuggestions(m_completer, m_edit, layoutDirection(), m_edit->width(), m_edit->width());
}

void SavedReceiverSearch::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const SavedReceiver receiver = m_model->receiver(row);
    m_completer->popup()->hide();
    // The pick is reported before the box is emptied. Clearing by code raises no textEdited, so it
    // does not start a refill with the now empty text.
    Q_EMIT picked(receiver);
    m_edit->clear();
    m_edit->clearFocus();
}

bool SavedReceiverSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && takeSuggestionEvent(event, m_completer, [this] { refill(); }, [this](int row) { choose(row); }))
        return true;
    return ThemedWidget::eventFilter(watched, event);
}

void SavedReceiverSearch::refreshTheme()
{
    // A theme update can only be applied once the edit exists.
    if (!m_edit)
        return;
    const AppTheme theme = themeFor(this);
    // The icon is replaced in place: removing the action would delete a child widget while the
    // theme is being sent to every child.
    const QIcon icon = themedIcon(IconSubject::search, theme.tokens.inkMuted);
    // The first call adds the icon and later ones reuse it. This relies on the search icon staying
    // the first action of the edit.
    if (m_edit->actions().isEmpty())
        m_edit->addAction(icon, QLineEdit::LeadingPosition);
    else
        m_edit->actions().first()->setIcon(icon);
    styleLabel(m_count, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    // The colour is written out by component to keep its alpha, which QColor::name() leaves out by
    // default.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(%1,%2,%3,%4); border-color: transparent; }")
                              .arg(theme.tokens.surfaceSunken.red()).arg(theme.tokens.surfaceSunken.green())
                              .arg(theme.tokens.surfaceSunken.blue()).arg(theme.tokens.surfaceSunken.alpha()));
}

void SavedReceiverSearch::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_edit->setPlaceholderText(searchHint.text(l10n));
    m_edit->setAccessibleName(searchHint.text(l10n));
    // The number is that of all saved receivers, not of those matching the typed text.
    m_count->setText(QString::number(m_index->size()) + savedWord.text(l10n));
    m_edit->setTextMargins(0, 0, 0, 0);
    // Room for the label plus the 12 px inset of its layout: a 60 px label reserves 72 px, on the
    // right in left-to-right and on the left in right-to-left, so typed text does not run under
    // the count.
    const int w = m_count->sizeHint().width() + 12;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_edit->setTextMargins(rtl ? w : 0, 0, rtl ? 0 : w, 0);
}

// Creates the fields as children of the given parent widget, while this object only coordinates
// them. The caller lays them out by walking widgets(), whose order is the order of creation here.
AddressFields::AddressFields(const CodeTables &tables, QString prefix, bool showCountry, QWidget *parent)
    : QObject(parent), m_prefix(std::move(prefix)), m_showCountry(showCountry)
{
    if (showCountry) {
        m_country = new CodePickerField(m_address.country, tables.countries(), QString(), parent);
        const QString path = m_prefix + QStringLiteral(".country");
        // m_address is left alone and only a changed copy is sent. Until the caller answers with
        // setAddress, a further edit starts again from the old address.
        connect(m_country, &CodePickerField::changed, this, [this, path](const QString &code) {
            AddressDraft next = m_address;
            next.country = code;
            Q_EMIT changed(next, path);
        });
        connect(m_country, &CodePickerField::blurred, this, [this, path] { Q_EMIT touched(path); });
        m_widgets << m_country;
    }
    for (const AddressPart &part : addressParts) {
        auto *field = new SyncedTextField(m_address.*part.member, QString(), parent);
        // With the prefix "receiver.address" the street field reports "receiver.address.street";
        // setIssueFor must build the same path to find its error.
        const QString path = m_prefix + QLatin1Char('.') + partName(part);
        const auto member = part.member;
        connect(field, &SyncedTextField::changed, this, [this, path, member](const QString &text) {
            AddressDraft next = m_address;
            next.*member = text;
            Q_EMIT changed(next, path);
        });
        connect(field, &SyncedTextField::blurred, this, [this, path] { Q_EMIT touched(path); });
        field->setObjectName(partName(part));
        m_texts << field;
        m_widgets << field;
    }
    retranslate();
}

// Gives null for an unknown name, and also for "country" when the country picker was left out.
QWidget *AddressFields::field(const QString &name) const
{
    if (name == QStringLiteral("country"))
        return m_country;
    for (SyncedTextField *f : m_texts) {
        if (f->objectName() == name)
            return f;
    }
    return nullptr;
}

void AddressFields::setAddress(const AddressDraft &address)
{
    m_address = address;
    if (m_country)
        m_country->setValue(address.country);
    for (int i = 0; i < m_texts.size(); ++i)
        m_texts[i]->setValue(address.*addressParts[i].member);
}

void AddressFields::setIssueFor(const IssueLookup &issueFor)
{
    // An empty lookup function means there are no issues, so it clears the errors rather than
    // leaving the old ones in place.
    if (m_country)
        m_country->setError(issueFor ? issueFor(m_prefix + QStringLiteral(".country")) : std::nullopt);
    for (int i = 0; i < m_texts.size(); ++i)
        m_texts[i]->setError(issueFor ? issueFor(m_prefix + QLatin1Char('.') + partName(addressParts[i])) : std::nullopt);
}

// With false, the governorate, city, street and building stay and the last four fields go. The
// required fields are set visible in both cases, so this call undoes an earlier hiding of them;
// the country picker is not touched.
void AddressFields::setShowOptional(bool show)
{
    m_showOptional = show;
    for (int i = 0; i < m_texts.size(); ++i)
        m_texts[i]->setVisible(show || !addressParts[i].optional);
}

void AddressFields::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    if (m_country)
        m_country->setLabel(countryLabel.text(l10n));
    for (int i = 0; i < m_texts.size(); ++i) {
        const AddressPart &part = addressParts[i];
        m_texts[i]->setLabel(part.label.text(l10n) + (part.optional ? optionalSuffix(l10n) : QString()));
    }
}

ReceiverFields::ReceiverFields(const CodeTables &tables, QList<QWidget *> extraFields, QWidget *note, QWidget *parent)
    : ThemedWidget(parent), m_savedIndex(std::make_shared<SavedReceiverIndex>(QList<SavedReceiver>())),
      m_extra(std::move(extraFields))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_search = new SavedReceiverSearch(this);
    layout->addWidget(m_search);
    layout->addSpacing(16);
    // Starts without segments; retranslate at the end of the constructor supplies them with their
    // labels.
    m_type = new SegmentedChoice({}, nullptr);
    m_typeShell = new FieldShell(m_type, QString(), this);
    layout->addWidget(m_typeShell, 0, Qt::AlignLeading);
    m_typeError = new QLabel(this);
    m_typeError->setTextFormat(Qt::PlainText);
    m_typeError->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(m_typeError);
    if (note) {
        layout->addSpacing(8);
        layout->addWidget(note);
    }
    layout->addSpacing(16);
    m_gridHost = new QWidget(this);
    m_grid = new FormGridLayout(m_gridHost, 240, 16, 16);
    m_grid->setMaxColumns(4);
    layout->addWidget(m_gridHost);
    layout->addStretch(); // spare height goes below the block, not between its parts
    // Must exist before rebuildIdAndName, which puts these widgets into the grid.
    m_address = new AddressFields(tables, QStringLiteral("receiver.address"), true, m_gridHost);
    connect(m_search, &SavedReceiverSearch::picked, this, &ReceiverFields::pickedSaved);
    connect(m_type, &SegmentedChoice::changed, this, [this](const QVariant &v) {
        PartyDraft next = m_party;
        next.type = v.value<PartyType>();
        // A foreign receiver does not keep Egypt as its country: switching the type with "EG" or
        // "eg" entered empties it, while "FR" stays. Both changes leave in one draft under the
        // type's path.
        if (next.type == PartyType::foreigner && next.address.country.toUpper() == QStringLiteral("EG"))
            next.address.country.clear();
        Q_EMIT changed(next, QStringLiteral("receiver.type"));
    });
    connect(m_address, &AddressFields::changed, this, [this](const AddressDraft &address, const QString &path) {
        PartyDraft next = m_party;
        next.address = address;
        Q_EMIT changed(next, path);
    });
    connect(m_address, &AddressFields::touched, this, &ReceiverFields::touched);
    // The ID and name fields have to exist before retranslate, since it ends in refresh and that
    // writes to them.
    rebuildIdAndName();
    retranslate();
}

// Exactly one of the two pairs exists at a time, chosen by m_saved. The cast gives both branches
// of the conditional a common type.
QWidget *ReceiverFields::idField() const { return m_saved ? static_cast<QWidget *>(m_idSaved) : m_idText; }
QWidget *ReceiverFields::nameField() const { return m_saved ? static_cast<QWidget *>(m_nameSaved) : m_nameText; }

QList<QWidget *> ReceiverFields::shownAddressFields() const
{
    QList<QWidget *> shown;
    for (QWidget *w : m_address->widgets()) {
        // isHidden tells whether the field itself was hidden; isVisible would also be false for
        // all of them while the window is not yet on screen.
        if (!w->isHidden())
            shown << w;
    }
    return shown;
}

void ReceiverFields::setParty(const PartyDraft &party)
{
    m_party = party;
    refresh();
}

void ReceiverFields::setIssueFor(IssueLookup issueFor)
{
    m_issueFor = std::move(issueFor);
    refresh();
}

void ReceiverFields::setForeignOnly(bool foreignOnly)
{
    m_foreignOnly = foreignOnly;
    // The segments are rebuilt in retranslate, and that is where the restriction is applied.
    retranslate();
}

void ReceiverFields::setSavedReceivers(const QList<SavedReceiver> &receivers, bool pickable)
{
    const bool saved = pickable && !receivers.isEmpty();
    m_savedIndex = std::make_shared<SavedReceiverIndex>(receivers);
    m_search->setSavedIndex(m_savedIndex);
    // The two fields are replaced only when suggestions become available or stop being so. A mere
    // change of the list keeps them, and with them the focus and the cursor.
    if (saved != m_saved) {
        m_saved = saved;
        rebuildIdAndName();
    }
    // Needed when the pair was kept; a freshly built pair already received this index.
    if (m_idSaved) {
        m_idSaved->setSavedIndex(m_savedIndex);
        m_nameSaved->setSavedIndex(m_savedIndex);
    }
    refresh();
}

void ReceiverFields::setAddressOptional(bool optional)
{
    m_addressOptional = optional;
    refresh();
}

void ReceiverFields::setOptionalShown(bool shown)
{
    m_optionalShown = shown;
    refresh();
}

QString ReceiverFields::idLabel() const
{
    const AppLocalizations &l10n = activeL10n();
    switch (m_party.type) {
    case PartyType::business: return rinLabel.text(l10n);
    case PartyType::person: return nationalIdLabel.text(l10n);
    case PartyType::foreigner: return foreignIdLabel.text(l10n);
    }
    return rinLabel.text(l10n);
}

// Swaps the ID and name fields for the kind m_saved asks for, so m_saved has to be set first. The
// old widgets are deleted at once, not deferred, so this must not run from within a signal that
// one of them is sending.
void ReceiverFields::rebuildIdAndName()
{
    // takeAt hands over the layout item, which is deleted here, but not its widget. The address
    // and extra fields therefore survive and are added again below, which keeps the order ID,
    // name, address, extras.
    while (m_grid->count())
        delete m_grid->takeAt(0);
    delete m_idText;
    delete m_nameText;
    delete m_idSaved;
    delete m_nameSaved;
    m_idText = m_nameText = nullptr;
    m_idSaved = m_nameSaved = nullptr;
    const QString idPath = QStringLiteral("receiver.id");
    const QString namePath = QStringLiteral("receiver.name");
    auto onId = [this, idPath](const QString &text) {
        PartyDraft next = m_party;
        // The ID is trimmed but the name below is not, so a space typed between two words of a
        // name is not lost on the way.
        next.id = text.trimmed();
        Q_EMIT changed(next, idPath);
    };
    auto onName = [this, namePath](const QString &text) {
        PartyDraft next = m_party;
        next.name = text;
        Q_EMIT changed(next, namePath);
    };
    if (m_saved) {
        m_idSaved = new SavedReceiverField(m_party.id, idLabel(), true, m_gridHost);
        m_nameSaved = new SavedReceiverField(m_party.name, nameLabel.text(activeL10n()), false, m_gridHost);
        for (SavedReceiverField *f : {m_idSaved, m_nameSaved}) {
            f->setSavedIndex(m_savedIndex);
            connect(f, &SavedReceiverField::picked, this, &ReceiverFields::pickedSaved);
        }
        connect(m_idSaved, &SavedReceiverField::changed, this, onId);
        connect(m_nameSaved, &SavedReceiverField::changed, this, onName);
        connect(m_idSaved, &SavedReceiverField::blurred, this, [this, idPath] { Q_EMIT touched(idPath); });
        connect(m_nameSaved, &SavedReceiverField::blurred, this, [this, namePath] { Q_EMIT touched(namePath); });
    } else {
        m_idText = new SyncedTextField(m_party.id, idLabel(), m_gridHost);
        m_nameText = new SyncedTextField(m_party.name, nameLabel.text(activeL10n()), m_gridHost);
        connect(m_idText, &SyncedTextField::changed, this, onId);
        connect(m_nameText, &SyncedTextField::changed, this, onName);
        connect(m_idText, &SyncedTextField::blurred, this, [this, idPath] { Q_EMIT touched(idPath); });
        connect(m_nameText, &SyncedTextField::blurred, this, [this, namePath] { Q_EMIT touched(namePath); });
    }
    m_grid->addWidget(idField());
    m_grid->addWidget(nameField());
    for (QWidget *w : m_address->widgets())
        m_grid->addWidget(w);
    // The caller's own fields move under the grid's host, so they are deleted along with this
    // block.
    for (QWidget *w : std::as_const(m_extra)) {
        w->setParent(m_gridHost);
        m_grid->addWidget(w);
    }
    // Qt does not show a child by itself when it is created under a parent already on screen, as
    // happens when the mode changes later.
    idField()->show();
    nameField()->show();
}

// Writes the whole stored state into the widgets and is safe to repeat, so a setter only has to
// store its value and call this. It assumes the pair matching m_saved exists.
void ReceiverFields::refresh()
{
    const auto issue = [this](const QString &path) { return m_issueFor ? m_issueFor(path) : std::nullopt; };
    m_search->setVisible(m_saved);
    m_type->select(m_party.type);
    const auto typeError = issue(QStringLiteral("receiver.type"));
    m_typeError->setText(typeError.value_or(QString()));
    m_typeError->setVisible(typeError.has_value());
    styleLabel(m_typeError, themeFor(this).font(TextRole::bodySmall), tokens().dangerInk);
    const bool foreignId = m_party.type == PartyType::foreigner;
    if (m_saved) {
        m_idSaved->setValue(m_party.id);
        m_idSaved->setLabel(idLabel());
        // Foreign IDs get the text keyboard, while registration numbers and national IDs get
        // digits.
        m_idSaved->setNumberKeyboard(!foreignId);
        m_idSaved->setError(issue(QStringLiteral("receiver.id")));
        m_nameSaved->setValue(m_party.name);
        m_nameSaved->setError(issue(QStringLiteral("receiver.name")));
    } else {
        m_idText->setValue(m_party.id);
        m_idText->setLabel(idLabel());
        m_idText->setKeyboard(foreignId ? SyncedTextField::Keyboard::text : SyncedTextField::Keyboard::number);
        m_idText->setError(issue(QStringLiteral("receiver.id")));
        m_nameText->setValue(m_party.name);
        m_nameText->setError(issue(QStringLiteral("receiver.name")));
    }
    // The address disappears only when it is optional and the optional details are closed. A
    // required address stays visible with the details closed, reduced to its country and the four
    // required fields.
    const bool addressShown = m_optionalShown || !m_addressOptional;
    m_address->setAddress(m_party.address);
    m_address->setIssueFor(m_issueFor);
    for (QWidget *w : m_address->widgets())
        w->setVisible(addressShown);
    // Has to follow the loop, which shows every field, so that the optional ones can be hidden
    // again. It is skipped for a hidden address because it would bring the required fields back.
    if (addressShown)
        m_address->setShowOptional(m_optionalShown);
    // Fields may have appeared or gone, so the grid must drop its cached arrangement.
    m_grid->invalidate();
}

void ReceiverFields::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_typeShell->setLabel(receiverType.text(l10n));
    m_type->setSemanticLabel(receiverType.text(l10n));
    // With foreign only, this is false and goes to the business and individual segments; the
    // foreign segment is created without it.
    const bool others = !m_foreignOnly;
    m_type->setSegments({ChoiceSegment::of(PartyType::business, business.text(l10n), IconSubject::business, std::nullopt, others),
                         ChoiceSegment::of(PartyType::person, individual.text(l10n), IconSubject::person, std::nullopt, others),
                         ChoiceSegment::of(PartyType::foreigner, foreign.text(l10n), IconSubject::globe)});
    // The new segments replace the old ones, so the party's type is selected again.
    m_type->select(m_party.type);
    if (m_nameText)
        m_nameText->setLabel(nameLabel.text(l10n));
    if (m_nameSaved)
        m_nameSaved->setLabel(nameLabel.text(l10n));
    m_address->retranslate();
    // Also renews the ID label, which depends on the party type and is therefore set in refresh
    // rather than here.
    refresh();
}

} // namespace ravlo
