#pragma once

#include "presentation/theme/icon_subject.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ravlo {

// Kept free of widget headers: the editor's headless stage rules build these values too.
enum class StageStatus { todo, done, problem };
enum class StageOptional { none, some, all };

// One stage of a staged form, made anew by the screen on every change of its state. The page
// content is built once per stage id, when the stage first appears.
struct FormStage
{
    QString id;
    QString title;
    IconSubject icon = IconSubject::info;
    StageStatus status = StageStatus::todo;
    StageOptional optional = StageOptional::none;
    int optionalFilled = 0;
    int problemCount = 0;
    std::optional<QString> summary;
    std::optional<QString> description;
    std::optional<QString> optionalLabel;
    // Builds the stage's page; called once per stage id, when the stage first appears.
    using PageBuilder = std::function<QWidget *()>;
    PageBuilder builder;
};

} // namespace ravlo
