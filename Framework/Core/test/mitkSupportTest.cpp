/*
 * Unit tests of the core support classes: exception text built by streaming, log capture per
 * level, the progress bar's step counting across tasks and busy scopes, numeric locale switching,
 * lookup table types, and surface bounds and cloning. Each progress bar test first resets the
 * single shared bar, since its counters would otherwise carry over from earlier tests in the same
 * process.
 */
#include "mitkException.h"
#include "mitkLocaleSwitch.h"
#include "mitkLog.h"
#include "mitkLookupTable.h"
#include "mitkProgressBar.h"
#include "mitkSurface.h"

#include <vtkLookupTable.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <stdexcept>

namespace
{
  class DerivedException : public mitk::Exception
  {
  public:
    // The macro gives the derived class its own name, which GetNameOfClass is expected to report
    // below.
    mitkExceptionClassMacro(DerivedException, mitk::Exception)
  };
}

TEST(Exception, TextIsTheDescriptionAndTypesSurviveStreaming)
{
  try
  {
    // The streamed pieces are joined with nothing between them to form what().
    mitkThrow() << "Could not open file " << "a.trk" << " for reading.";
  }
  catch (const std::exception& e)
  {
    EXPECT_STREQ(e.what(), "Could not open file a.trk for reading.");
  }
  try
  {
    // The integer is streamed as its decimal text, so what() must read "x1".
    mitkThrowException(DerivedException) << "x" << 1;
  }
  catch (const DerivedException& e)
  {
    EXPECT_STREQ(e.what(), "x1");
    EXPECT_STREQ(e.GetNameOfClass(), "DerivedException");
  }
}

TEST(Log, CaptureSeesExactLinesPerLevel)
{
  // Lines logged while the capture lives are recorded in order, each with its level and category.
  mitk::ScopedLogCapture capture;
  MITK_INFO << "Mirroring lines";
  // The category is kept apart from the text: the captured line is just "value 3", and the
  // category is read back from the second message.
  MITK_WARN("category") << "value " << 3;
  MITK_ERROR << "bad";
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Mirroring lines", "value 3", "bad"}));
  EXPECT_EQ(capture.Lines(mitk::LogLevel::Warn), (std::vector<std::string>{"value 3"}));
  EXPECT_EQ(capture.Messages()[1].category, "category");
  EXPECT_TRUE(capture.Contains("bad"));
}

TEST(ProgressBar, ToleratesAdvancingPastTheSteps)
{
  auto* bar = mitk::ProgressBar::GetInstance();
  bar->Reset();
  // The running totals checked at the end count from here.
  bar->ResetCounters();
  bar->AddStepsToDo(3);
  bar->Progress(2);
  EXPECT_EQ(bar->GetStepsDone(), 2u);
  // Two done plus five passes the three to do, so the bar finishes and its steps to do drop to
  // zero, while the totals keep counting: 2 + 5 + 1 = 8 progress against 3 steps added.
  bar->Progress(5);
  EXPECT_EQ(bar->GetStepsToDo(), 0u) << "finished and reset";
  bar->Progress();
  EXPECT_EQ(bar->GetTotalProgress(), 8u);
  EXPECT_EQ(bar->GetTotalStepsAdded(), 3u);
  bar->Reset();
}

// A task's steps are done when it ends, however it ends; progress past them still reaches the
// bar.
TEST(ProgressBar, StepsLeftByATaskAreDoneWhenItEnds)
{
  struct Case
  {
    const char* name;
    unsigned int announced;
    unsigned int advanced;
    bool throws;
  };
  // For "returned early", 102 are announced and 100 advanced, so the end of the scope must do the
  // last 2, and total progress is max(102, 100) = 102. For "past its steps", the 4 advanced exceed
  // the 3 announced, so the total is 4.
  for (const Case& c : {Case{"finished", 5, 5, false}, Case{"returned early", 102, 100, false},
                        Case{"thrown out", 102, 30, true}, Case{"past its steps", 3, 4, false},
                        Case{"nothing announced", 0, 0, false}})
  {
    SCOPED_TRACE(c.name);
    auto* bar = mitk::ProgressBar::GetInstance();
    bar->Reset();
    bar->ResetCounters();
    try
    {
      // The steps are announced to the bar as soon as the object is made, which the next check
      // relies on.
      mitk::ProgressBar::Steps steps(c.announced);
      EXPECT_EQ(bar->GetStepsToDo(), c.announced);
      steps.Progress(c.advanced);
      if (c.throws)
        throw std::runtime_error("damaged");
    }
    catch (const std::runtime_error&)
    {
    }
    // Whether the try block was left normally or by the throw, nothing may remain to do.
    EXPECT_EQ(bar->GetStepsToDo(), 0u);
    EXPECT_EQ(bar->GetTotalStepsAdded(), c.announced);
    EXPECT_EQ(bar->GetTotalProgress(), std::max(c.announced, c.advanced));
  }
}

// Nothing runs once the outermost busy scope ends: steps some work left behind are done then.
TEST(ProgressBar, TheOutermostBusyScopeDoesThePendingSteps)
{
  auto* bar = mitk::ProgressBar::GetInstance();
  bar->Reset();
  {
    // The inner scope's end must leave the leftover work pending; only the end of the outermost
    // scope clears it.
    const mitk::ProgressBar::BusyScope outer;
    {
      const mitk::ProgressBar::BusyScope inner;
      bar->AddStepsToDo(102);
      bar->Progress(100);
    }
    EXPECT_EQ(bar->GetStepsToDo(), 102u) << "the outer work goes on";
    EXPECT_EQ(bar->GetStepsDone(), 100u);
  }
  EXPECT_EQ(bar->GetStepsToDo(), 0u);
  EXPECT_EQ(bar->GetStepsDone(), 0u);
}

TEST(LocaleSwitch, SwitchesNumbersAndRestores)
{
  // Copied into a string because the next setlocale call may overwrite the text the returned
  // pointer shows.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  {
    mitk::LocaleSwitch sw("C");
    char text[32];
    // Under the "C" locale the decimal separator is a point, whatever locale the process had
    // before.
    std::snprintf(text, sizeof(text), "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  }
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);
}

TEST(LookupTable, JetIsTypeThreeAndKeepsTheRange)
{
  auto lut = mitk::LookupTable::New();
  EXPECT_EQ(lut->GetActiveTypeAsString(), "Grayscale");
  lut->GetVtkLookupTable()->SetTableRange(0, 0.8);
  // Cast from a plain integer to pin the enum's numbering: value 3 must name Jet.
  lut->SetType(static_cast<mitk::LookupTable::LookupTableType>(3));
  EXPECT_EQ(lut->GetActiveTypeAsString(), "Jet");
  // The range set before SetType must survive the change of type.
  EXPECT_DOUBLE_EQ(lut->GetVtkLookupTable()->GetTableRange()[1], 0.8);
  double low[3], high[3];
  lut->GetVtkLookupTable()->GetColor(0.0, low);
  lut->GetVtkLookupTable()->GetColor(0.8, high);
  // Color index 0 is red and index 2 is blue.
  EXPECT_GT(low[2], low[0]) << "jet starts blue";
  EXPECT_GT(high[0], high[2]) << "and ends red";
}

TEST(LookupTable, SetTypeLeavesAHandedInTableAlone)
{
  auto own = vtkSmartPointer<vtkLookupTable>::New();
  own->SetTableRange(0, 0.8);
  own->Build();
  double before[3];
  own->GetColor(0.0, before);
  auto lut = mitk::LookupTable::New();
  lut->SetVtkLookupTable(own);
  // SetType must build a new table rather than recolor the handed-in one, so the caller's colors
  // stay as they were while the new table still takes the range 0 to 0.8.
  lut->SetType(mitk::LookupTable::JET);
  double after[3];
  own->GetColor(0.0, after);
  EXPECT_EQ(std::vector<double>(before, before + 3), std::vector<double>(after, after + 3));
  EXPECT_NE(lut->GetVtkLookupTable(), own.GetPointer());
  EXPECT_DOUBLE_EQ(lut->GetVtkLookupTable()->GetTableRange()[1], 0.8);
}

TEST(Surface, BoundsFollowThePoints)
{
  auto surface = mitk::Surface::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->InsertNextPoint(-1, 2, 3);
  points->InsertNextPoint(4, 5, 9);
  auto polydata = vtkSmartPointer<vtkPolyData>::New();
  polydata->SetPoints(points);
  surface->SetVtkPolyData(polydata);
  // Bounds are ordered xmin, xmax, ymin, ymax, zmin, zmax, so index 0 is -1 and index 5 is 9.
  EXPECT_DOUBLE_EQ(surface->GetGeometry()->GetBounds()[0], -1);
  EXPECT_DOUBLE_EQ(surface->GetGeometry()->GetBounds()[5], 9);
  points->InsertNextPoint(20, 5, 9);
  points->Modified();
  // Both Modified calls mark the change, so GetUpdatedGeometry must recompute and xmax moves from
  // 4 to 20.
  polydata->Modified();
  EXPECT_DOUBLE_EQ(surface->GetUpdatedGeometry()->GetBounds()[1], 20);
  // Only time step 0 holds data, so asking for step 3 yields null.
  EXPECT_EQ(surface->GetVtkPolyData(3), nullptr);
  EXPECT_STREQ(surface->GetNameOfClass(), "Surface");
  // The clone must get poly data of its own that holds the same three points.
  auto clone = surface->Clone();
  EXPECT_NE(clone->GetVtkPolyData(), surface->GetVtkPolyData());
  EXPECT_EQ(clone->GetVtkPolyData()->GetNumberOfPoints(), 3);
}
