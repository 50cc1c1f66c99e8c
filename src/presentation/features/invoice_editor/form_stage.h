#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ravlo {

// What a staged form shows of one stage; the screen builds the list anew on every rebuild.
enum class StageStatus { todo, done, problem };
// How much of a stage the user may leave empty.
enum class StageOptional { none, some, all };

struct FormStage
{
    // Builds the stage's page under the given parent.
    using PageBuilder = std::function<QWidget *(QWidget *parent)>;

    QString id;
    QString title;
    QString icon; // the subject of the icon ("article", "storefront")
    StageStatus status = StageStatus::todo;
    StageOptional optional = StageOptional::none;
    int optionalFilled = 0;
    int problemCount = 0; // errors of the stage shown now
    std::optional<QString> summary;
    std::optional<QString> description;
    std::optional<QString> optionalLabel; // none: the staged form's own label
    PageBuilder builder;
};

} // namespace ravlo
