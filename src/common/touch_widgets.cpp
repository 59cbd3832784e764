/*
 * Builds the screen controls and the helpers that place and centre them. TouchReporter turns a
 * mouse press and release, or a touch begin and end, into one click. Picture and TransparentLabel
 * send every event through it first and emit clicked() when a pair completes; QLabel handles only
 * the events it does not take. Shape only paints and lets input fall through to what lies beneath.
 * TextBox installs a small proxy style to choose its password character.
 */
#include "common/touch_widgets.h"

#include "common/display_metrics.h"

#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>

Q_LOGGING_CATEGORY(lcPictures, "station.pictures")

QImage readPictureFile(const QString& path, QString* error)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

void placeTwips(QWidget* control, double left, double top, double width, double height)
{
    control->setGeometry(DisplayMetrics::current().toPixels(left, top, width, height));
}

void centreOver(QWidget* dialog, QWidget* owner)
{
    QRect area;
    // With no visible owner the area is the whole display from its top-left corner. On an 800x480
    // display, QRect::center gives (399,239), so a 200x100 dialog moves to (299,189).
    if (owner && owner->isVisible())
        area = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    else
        area = QRect(QPoint(0, 0), DisplayMetrics::current().pixelSize());
    dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

bool TouchReporter::handleTouch(QWidget* self, QEvent* event, bool* clicked)
{
    *clicked = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A quick second touch (two zeros typed in a row) is a touch of its
        // own, not a double click.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_pressed = true;
        event->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        *clicked = m_pressed && self->rect().contains(mouse->position().toPoint());
        m_pressed = false;
        event->accept();
        return true;
    }
    // Accepting TouchBegin is what makes Qt deliver the TouchUpdate and TouchEnd that follow; the
    // constructors set WA_AcceptTouchEvents so touch events arrive at all.
    case QEvent::TouchBegin:
        m_pressed = true;
        event->accept();
        return true;
    case QEvent::TouchUpdate:
        event->accept();
        return true;
    case QEvent::TouchEnd:
        *clicked = m_pressed;
        m_pressed = false;
        event->accept();
        return true;
    case QEvent::TouchCancel:
        m_pressed = false;
        event->accept();
        return true;
    default:
        return false;
    }
}

Picture::Picture(QWidget* parent, bool stretch)
    : QLabel(parent)
    , m_stretch(stretch)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    setScaledContents(stretch);
}

bool Picture::loadPicture(const QString& path)
{
    QString error;
    const QImage image = readPictureFile(path, &error);
    // The warning names only the file, not its folder, and the control is emptied so hasPicture()
    // turns false.
    if (image.isNull()) {
        qCWarning(lcPictures).noquote() << "picture" << QFileInfo(path).fileName() << "not loaded:" << error;
        clearPicture();
        return false;
    }
    showPicture(QPixmap::fromImage(image), path);
    return true;
}

void Picture::showPicture(const QPixmap& pixmap, const QString& path)
{
    m_path = path;
    setPixmap(pixmap);
    if (!m_stretch)
        resize(pixmap.size());
}

void Picture::clearPicture()
{
    m_path.clear();
    clear();
}

void Picture::setStretch(bool stretch)
{
    m_stretch = stretch;
    setScaledContents(stretch);
    // Turning stretching off snaps the control back to the picture's size; turning it on keeps the
    // current size for the picture to fill.
    if (!stretch && !pixmap().isNull())
        resize(pixmap().size());
}

bool Picture::event(QEvent* event)
{
    bool clickedNow = false;
    if (handleTouch(this, event, &clickedNow)) {
        if (clickedNow)
            emit clicked();
        return true;
    }
    return QLabel::event(event);
}

TransparentLabel::TransparentLabel(QWidget* parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setWordWrap(true);
}

bool TransparentLabel::event(QEvent* event)
{
    bool clickedNow = false;
    if (handleTouch(this, event, &clickedNow)) {
        if (clickedNow)
            emit clicked();
        return true;
    }
    return QLabel::event(event);
}

Shape::Shape(QWidget* parent)
    : QWidget(parent)
{
    // Mouse events pass through to whatever lies beneath, so a shape drawn over a picture or label
    // does not block its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::setFillColor(const QColor& color)
{
    m_fill = color;
    update();
}

void Shape::setTransparentFill(bool transparent)
{
    m_transparent = transparent;
    update();
}

void Shape::setBorderColor(const QColor& color)
{
    m_border = color;
    update();
}

void Shape::setBorderWidth(int pixels)
{
    m_borderWidth = pixels < 0 ? 0 : pixels;
    update();
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_transparent)
        painter.fillRect(rect(), m_fill);
    if (m_borderWidth > 0) {
        // The border lies inside the shape's rectangle.
        const int w = m_borderWidth;
        // Four strips of w pixels run along the edges, drawn after the fill so they cover it; on a
        // 100x40 shape with width 2 the bottom strip takes rows 38 and 39.
        painter.fillRect(QRect(0, 0, width(), w), m_border);
        painter.fillRect(QRect(0, height() - w, width(), w), m_border);
        painter.fillRect(QRect(0, 0, w, height()), m_border);
        painter.fillRect(QRect(width() - w, 0, w, height()), m_border);
    }
}

// Answers the text box's password character; everything else is the
// application's style.
class TextBox::MaskStyle : public QProxyStyle {
public:
    QChar mask = QLatin1Char('*');
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return mask.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

TextBox::TextBox(QWidget* parent)
    : QLineEdit(parent)
{
}

TextBox::~TextBox()
{
    // The box returns to the application style before the MaskStyle it owns is deleted, so it
    // never holds a deleted style.
    setStyle(nullptr);
    delete m_style;
}

void TextBox::setPasswordChar(const QString& character)
{
    // Only the first character is kept. An empty one switches the echo back to normal but leaves
    // the style installed with its old mask.
    m_passwordChar = character.left(1);
    if (m_passwordChar.isEmpty()) {
        setEchoMode(QLineEdit::Normal);
        return;
    }
    if (!m_style) {
        m_style = new MaskStyle;
        setStyle(m_style);
    }
    m_style->mask = m_passwordChar.at(0);
    // The mask is read when the echo mode is set.
    setEchoMode(QLineEdit::Normal);
    // Going through Normal first means a new mask also shows when the box was already in Password
    // mode.
    setEchoMode(QLineEdit::Password);
}

void TextBox::focusInEvent(QFocusEvent* event)
{
    // The original reason is replaced, so gaining focus by Tab or a shortcut does not make
    // QLineEdit select all the text.
    QFocusEvent plain(event->type(), Qt::OtherFocusReason);
    QLineEdit::focusInEvent(&plain);
}
