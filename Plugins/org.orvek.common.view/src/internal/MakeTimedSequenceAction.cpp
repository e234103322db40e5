/*
 * Builds one 4-D image from several selected 3-D images. SequenceSources checks each source
 * against the first one. The dialog then asks for a name and whether the sources go.
 * SequenceGeometry and SequenceImage copy each source's time-step-0 geometry and volume into time
 * step i. Validation and the dialog both happen before any progress steps are added, so a refusal
 * or a cancel leaves the storage and the progress bar as they were. The new node enters the
 * storage before any source is removed, and the views are reinitialised last.
 */
#include "MakeTimedSequenceAction.h"

#include "MakeTimedSequenceDialog.h"

#include <OrvekMainWindow.h>

#include <mitkCoreObjectFactory.h>
#include <mitkImage.h>
#include <mitkImageReadAccessor.h>
#include <mitkLevelWindowProperty.h>
#include <mitkLogMacros.h>
#include <mitkProgressBar.h>
#include <mitkPropertyKeys.h>
#include <mitkProportionalTimeGeometry.h>
#include <mitkRenderingManager.h>

#include <QMessageBox>

#include <vector>

namespace
{
  void Inform(const QString& text)
  {
    // A modal box with an empty title, parented to the main window; exec blocks Run until the user
    // closes it.
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok, Orvek::Common::MainWindow());
    box.exec();
  }

  // Null both for a null node and for data that is not an image, so callers treat the two cases
  // alike.
  const mitk::Image* ImageOf(const mitk::DataNode::Pointer& node)
  {
    return node ? dynamic_cast<const mitk::Image*>(node->GetData()) : nullptr;
  }

  QString NameOf(const mitk::DataNode::Pointer& node)
  {
    // An empty name for a null node keeps the refusal message buildable.
    return node ? QString::fromStdString(node->GetName()) : QString();
  }

  // Whether the image's volume can take the place of the first one's in a sequence.
  bool FitsInSequenceOf(const mitk::Image* image, const mitk::Image* first)
  {
    // The first node is also checked against itself, so a first image that is uninitialised or has
    // fewer than three dimensions is refused too.
    if (!image || !image->IsInitialized() || image->GetDimension() < 3)
      return false;
    if (!(image->GetPixelType(0) == first->GetPixelType(0)) ||
        image->GetNumberOfChannels() != first->GetNumberOfChannels())
      return false;
    // Only the first three axes are compared, so an image with more dimensions but the same volume
    // size passes; only its time step 0 is used later.
    for (unsigned int axis = 0; axis < 3; ++axis)
      if (image->GetDimension(axis) != first->GetDimension(axis))
        return false;
    // Both geometries are needed because SequenceGeometry clones the geometry of time step 0.
    return image->GetTimeGeometry() && image->GetGeometry(0);
  }

  // The selected images, or an empty list after telling the user which node does not fit.
  std::vector<const mitk::Image*> SequenceSources(const QList<mitk::DataNode::Pointer>& nodes)
  {
    std::vector<const mitk::Image*> images;
    // Requires a non-empty list; Run guarantees at least two nodes.
    const mitk::Image* first = ImageOf(nodes.front());
    for (const auto& node : nodes)
    {
      const mitk::Image* image = ImageOf(node);
      // A null first image fails at the very first node, so the message then names the first node
      // twice.
      if (!first || !FitsInSequenceOf(image, first))
      {
        Inform(QString("Can't create a four dimensions sequence: \"%1\" does not hold an image of the pixel type, "
                       "size and channel count of \"%2\".")
                 .arg(NameOf(node), NameOf(nodes.front())));
        // A single bad node empties the whole result, so nothing partial is ever built.
        return {};
      }
      images.push_back(image);
    }
    return images;
  }

  mitk::ProportionalTimeGeometry::Pointer SequenceGeometry(const std::vector<const mitk::Image*>& images,
                                                          mitk::ProgressBar::Steps& progress)
  {
    auto geometry = mitk::ProportionalTimeGeometry::New();
    // Initialize sizes the geometry to one step per image. The loop then replaces each step with a
    // clone of that image's own geometry, so the sources keep their positions and the sequence
    // does not share geometry objects with them. Time step i starts at time i with duration 1.
    geometry->Initialize(images.front()->GetGeometry(0), images.size());
    geometry->SetFirstTimePoint(0);
    geometry->SetStepDuration(1);
    for (std::size_t i = 0; i < images.size(); ++i)
    {
      geometry->SetTimeStepGeometry(images[i]->GetGeometry(0)->Clone(), i);
      // One progress step per image here, two per image in SequenceImage and n at the end of Run
      // add up to the 4n of Run.
      progress.Progress(1);
    }
    return geometry;
  }

  mitk::Image::Pointer SequenceImage(const std::vector<const mitk::Image*>& images,
                                     const mitk::ProportionalTimeGeometry* geometry, mitk::ProgressBar::Steps& progress)
  {
    const mitk::Image* first = images.front();
    const unsigned int channels = first->GetNumberOfChannels();
    auto sequence = mitk::Image::New();
    // The time geometry built above fixes the sequence's spatial size and its count of time steps.
    // The number of images passed here matches that count.
    sequence->Initialize(first->GetPixelType(0), *geometry, channels, static_cast<int>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i)
    {
      for (unsigned int channel = 0; channel < channels; ++channel)
      {
        // Locks the source's channel of time step 0 for reading while its bytes are copied. A
        // failed copy throws, which leaves Run before any node is added.
        mitk::ImageReadAccessor source(images[i], images[i]->GetVolumeData(0, channel));
        if (!sequence->SetVolume(source.GetData(), static_cast<int>(i), static_cast<int>(channel)))
          mitkThrow() << "Create 4D sequence: volume " << i << " could not be copied";
      }
      progress.Progress(2);
    }
    return sequence;
  }
}

void MakeTimedSequenceAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  // Fewer than two nodes only gets a message; no dialog is shown and no storage is touched.
  if (selectedNodes.size() < 2)
  {
    Inform("You need to select at least two time slices to create a four dimensions sequence.");
    return;
  }
  // Checked before validation, so a missing storage shows no message box or dialog.
  if (!m_DataStorage)
  {
    MITK_ERROR << "Create 4D sequence: no data storage";
    return;
  }
  // SequenceSources has already told the user what is wrong, so an empty result just returns.
  const std::vector<const mitk::Image*> images = SequenceSources(selectedNodes);
  if (images.empty())
    return;

  MakeTimedSequenceDialog dialog(Orvek::Common::MainWindow());
  // A cancel returns before any progress step or node exists.
  if (dialog.exec() != QDialog::Accepted)
    return;
  const QString name = dialog.getName();
  const bool removeSources = dialog.getEraseAll();

  // Lives until Run returns, so it spans the copy, the storage changes and the view update.
  const mitk::ProgressBar::BusyScope busy;
  const auto n = static_cast<unsigned int>(images.size());
  // Total work is 4 steps per image; for example, 3 images give 12 steps.
  mitk::ProgressBar::Steps progress(4 * n);
  const auto geometry = SequenceGeometry(images, progress);
  const mitk::Image::Pointer sequence = SequenceImage(images, geometry, progress);

  auto node = mitk::DataNode::New();
  node->SetName(name.toUtf8().constData());
  node->SetData(sequence);
  mitk::LevelWindow levelWindow;
  // Level 127.5 with width 255 spans 0 to 255. SetAuto then replaces it with a window taken from
  // the sequence's own values.
  levelWindow.SetLevelWindow(127.5, 255);
  levelWindow.SetAuto(sequence, true, true);
  node->SetProperty(mitk::PropertyKeys::LevelWindow, mitk::LevelWindowProperty::New(levelWindow));
  node->SetBoolProperty(mitk::PropertyKeys::IncludeInBoundingBox, true);
  // The rest of what an opened image gets (its lookup table, which the anatomy colouring reads).
  mitk::CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
  m_DataStorage->Add(node);

  // The sources leave only once the sequence is in the storage.
  if (removeSources)
    for (const auto& source : selectedNodes)
      if (m_DataStorage->Exists(source))
        m_DataStorage->Remove(source);
  // The last n steps bring the progress to its full 4n only after the storage changes are done.
  progress.Progress(n);
  // Fits the views to the sequence's time geometry, so all of its time steps can be reached.
  mitk::RenderingManager::GetInstance()->InitializeViews(sequence->GetTimeGeometry(),
                                                         mitk::RenderingManager::REQUEST_UPDATE_ALL, true);
}
