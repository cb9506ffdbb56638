#include <gtest/gtest.h>

#include "model/project/project_model_test_support.h"

namespace {

// A model whose every snapshot member differs from a new model's.
void FillEverySnapshotMember(HmiProjectModel& model) {
  HmiWidget widget;
  widget.id = 7;
  widget.name = "a widget with a name longer than a short string";
  model.widgets.push_back(widget);
  HmiPage page;
  page.id = 3;
  model.pages.push_back(page);
  HmiDevice device;
  device.id = 4;
  model.devices.push_back(device);
  HmiTag tag;
  tag.id = 5;
  model.tags.push_back(tag);
  HmiAlarmRule alarm;
  alarm.id = 6;
  model.alarms.push_back(alarm);
  model.favorite_colors = {0xff112233u};
  model.text_library = {"text"};
  model.bound_vision_project = "vision";
  HmiRecipe recipe;
  recipe.id = 8;
  model.recipes.push_back(recipe);
  model.trend.tags = {5};
  HmiVisualMaster master;
  master.id = 9;
  model.visual_masters.push_back(master);
  HmiLocalizedText text;
  text.id = 10;
  text.key = "key";
  model.localized_texts.push_back(text);
  HmiMacro macro;
  macro.id = 11;
  model.restricted_macros.push_back(macro);
  model.runtime_language = 1;
}

// Taking a snapshot moves out every member a captured one copies; applying it moves them in.
TEST(TakeSnapshot, HoldsWhatACaptureHoldsAndAppliesLikeIt) {
  auto source = MakeModel();
  FillEverySnapshotMember(*source);
  const ProjectSnapshot captured = source->CaptureSnapshot();
  ASSERT_FALSE(captured == MakeModel()->CaptureSnapshot());

  ProjectSnapshot taken = source->TakeSnapshot();
  EXPECT_TRUE(taken == captured);

  auto target = MakeModel();
  target->ApplySnapshot(std::move(taken));
  EXPECT_TRUE(target->CaptureSnapshot() == captured);
}

}  // namespace
