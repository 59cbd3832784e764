/*
 * Applies the station's font, text colour and caption to any widget. Font substitutions are
 * registered once, so the design font names resolve to fonts installed on the machine.
 */
#include "shell/font_style.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace FontStyle {
void installSubstitutes()
{
    // The static's initializer runs only on the first call, so later calls add nothing; Qt tries
    // each list's substitutes in the order given.
    static const bool installed = [] {
        QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(QStringLiteral("Arial Narrow"),
                                   {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Nimbus Sans Narrow"),
                                    QStringLiteral("DejaVu Sans Condensed")});
        QFont::insertSubstitutions(QStringLiteral("Eurostile"),
                                   {QStringLiteral("Play"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
        return true;
    }();
    (void)installed;
}
} // namespace FontStyle

void Set_Font_Style(QWidget* control, const QString& caption, const QString& fontName, std::int16_t size, bool bold,
                    const QColor& color)
{
    if (!control)
        return;
    FontStyle::installSubstitutes();

    QFont font = control->font();
    font.setFamily(fontName);
    font.setBold(bold);
    // A size of zero or below keeps the control's current point size; family and bold are always
    // set.
    font.setPointSize(size > 0 ? size : font.pointSize());
    control->setFont(font);

    QPalette palette = control->palette();
    // All three text roles get the colour, so labels, text boxes and buttons draw in it whichever
    // role they use.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    control->setPalette(palette);

    if (caption.isEmpty())
        return;
    // Only labels and buttons take a caption; other widgets keep their text.
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(caption);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(caption);
}
