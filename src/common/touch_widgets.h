#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QString>
#include <QWidget>

// The touch controls the screens are built from: pictures, transparent
// labels laid over them, and rectangle shapes. Each carries a Tag, the
// command word or value it stands for, and reports a touch (or a mouse
// click) as clicked().

// Places a control by a rectangle in twips, converted with the display's
// twips per pixel (half to even).
void placeTwips(QWidget* control, double left, double top, double width, double height);

// Where a picture that cannot be shown is logged.
Q_DECLARE_LOGGING_CATEGORY(lcPictures)

// Decodes a picture file by its content, whatever its name says; a null
// image, with the reader's reason in *error, when it is missing or cannot be
// read.
QImage readPictureFile(const QString& path, QString* error);

// Centres a dialog over its owner, or over the display without one.
void centreOver(QWidget* dialog, QWidget* owner);

// Touches and clicks: a press and a release on the same control.
class TouchReporter {
protected:
    // Returns true when the event was a touch or click event it handled;
    // *clicked is set when a press/release pair completed on the control.
    bool handleTouch(QWidget* self, QEvent* event, bool* clicked);

private:
    bool m_pressed = false;
};

// A picture loaded from a JPEG or GIF file. Not stretched, the control takes
// the picture's size; stretched, the picture fills the control. A missing
// or unreadable file leaves the control empty with a logged warning.
class Picture : public QLabel, protected TouchReporter {
    Q_OBJECT
public:
    explicit Picture(QWidget* parent = nullptr, bool stretch = false);

    // True when the file was read.
    bool loadPicture(const QString& path);
    // Shows a picture already decoded from `path` (a cache of decoded
    // pictures hands them out); as loadPicture otherwise.
    void showPicture(const QPixmap& pixmap, const QString& path);
    void clearPicture();
    bool hasPicture() const { return !m_path.isEmpty(); }
    QString picturePath() const { return m_path; }
    void setStretch(bool stretch);
    bool stretch() const { return m_stretch; }

    QString Tag;

signals:
    void clicked();

protected:
    bool event(QEvent* event) override;

private:
    bool m_stretch;
    QString m_path;
};

// A label without background; what lies under it shows through.
class TransparentLabel : public QLabel, protected TouchReporter {
    Q_OBJECT
public:
    explicit TransparentLabel(QWidget* parent = nullptr);

    QString Tag;

signals:
    void clicked();

protected:
    bool event(QEvent* event) override;
};

// A rectangle: fill colour (or a transparent fill), border colour and width.
class Shape : public QWidget {
    Q_OBJECT
public:
    explicit Shape(QWidget* parent = nullptr);

    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor& color);
    bool transparentFill() const { return m_transparent; }
    void setTransparentFill(bool transparent);
    QColor borderColor() const { return m_border; }
    void setBorderColor(const QColor& color);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int pixels);

    QString Tag;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill = Qt::white;
    QColor m_border = Qt::black;
    int m_borderWidth = 1;
    bool m_transparent = true;
};

// A text box; its password character, when set, stands in for every
// character typed while the text itself stays as typed. Taking the focus
// never selects its text: a touch keyboard types on at the caret.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);
    ~TextBox() override;

    // "" shows the text itself; otherwise the first character masks it.
    void setPasswordChar(const QString& character);
    QString passwordChar() const { return m_passwordChar; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    QString m_passwordChar;
    class MaskStyle;
    MaskStyle* m_style = nullptr;
};
