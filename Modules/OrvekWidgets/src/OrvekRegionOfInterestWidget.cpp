/*
 * Drives the selection-object panel. The Create and Import buttons and CreateBO each produce an
 * object and a node and pass them to FinishAdding, which attaches an interactor, adds the node
 * under the parent node and makes the object current. The six spin boxes write back into the
 * current object's geometry at the selected time step. UpdateROIInformation fills those boxes
 * under m_UpdatingUI, so that their own change slots do not write the values back.
 */
#include "OrvekRegionOfInterestWidget.h"

#include "OrvekBoundingObjectFactory.h"
#include "OrvekBoundingObjectNodes.h"
#include "OrvekInteractorEmitter.h"

#include <OrvekPropertyKeys.h>

#include <QmitkIOUtil.h>

#include <mitkDataStorage.h>
#include <mitkIOUtil.h>
#include <mitkLog.h>
#include <mitkProperties.h>
#include <mitkRenderingManager.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

namespace Orvek
{
  namespace Widgets
  {
    const QString RegionOfInterestWidget::DEFAULT_DIR = QStringLiteral("Orvek.RegionOfInterest.DefaultDir");

    // The UI state, the shown geometry and the interactors are refreshed through the widget's own
    // signals, so every emission of these signals also updates the panel.
    RegionOfInterestWidget::RegionOfInterestWidget(QWidget* parent)
      : QWidget(parent),
        m_UniqueBoundingObject(false),
        m_DataManager(nullptr),
        m_DataStorage(nullptr),
        m_ParentNode(nullptr),
        m_BaseData(nullptr),
        m_HelperObject(false),
        m_UpdatingUI(false)
    {
      m_Controls.setupUi(this);
      connect(this, &RegionOfInterestWidget::RequestUIUpdate, this, &RegionOfInterestWidget::UpdateUI);
      connect(this, &RegionOfInterestWidget::RequestROIInformationUpdate, this,
              &RegionOfInterestWidget::UpdateROIInformation);
      connect(this, &RegionOfInterestWidget::DataStorageChanged, this,
              &RegionOfInterestWidget::UpdateBoundingObjectInteractors);
    }

    RegionOfInterestWidget::~RegionOfInterestWidget() = default;

    void RegionOfInterestWidget::SetDataStorage(mitk::DataStorage* storage)
    {
      // The DataManager is rebuilt on the new storage before DataStorageChanged is emitted; the
      // slot connected to that signal then attaches interactors to the selection objects already
      // in the storage.
      m_DataStorage = storage;
      m_DataManager = Orvek::DataManager(storage);
      emit DataStorageChanged();
    }

    void RegionOfInterestWidget::SetParentNode(itk::SmartPointer<mitk::DataNode> node)
    {
      // Only the raw pointer is kept; the smart pointer's reference ends with this call.
      m_ParentNode = node.GetPointer();
      emit SelectedNodeChanged();
    }

    void RegionOfInterestWidget::SetAnat(itk::SmartPointer<mitk::DataNode> node)
    {
      // A null node, or one without data, leaves m_BaseData null, and the Create button then
      // refuses.
      m_BaseData = node ? node->GetData() : nullptr;
    }

    void RegionOfInterestWidget::RemoveCurrentObjectNode()
    {
      // The current object is forgotten even when no node holds it any more.
      if (mitk::DataNode* node = m_DataManager.GetNodeContainingThis(m_CurrentBoundingObject))
        m_DataManager.RemoveNode(node);
      m_CurrentBoundingObject = nullptr;
    }

    void RegionOfInterestWidget::CheckBOExistence()
    {
      if (m_UniqueBoundingObject && m_CurrentBoundingObject)
        RemoveCurrentObjectNode();
    }

    void RegionOfInterestWidget::on_createROIButton_clicked()
    {
      QWidget* window = this->window();
      if (!m_ParentNode || !m_ParentNode->GetData())
      {
        QMessageBox::information(window, tr("Creation error"), tr("Load and select a node first"), QMessageBox::Ok);
        return;
      }
      if (!m_BaseData)
      {
        QMessageBox::information(window, tr("Creation error"), tr("You forgot to set m_BaseData"), QMessageBox::Ok);
        return;
      }
      // Runs before the dialog, so in unique mode the current object's node is already gone even
      // if the dialog is then cancelled.
      CheckBOExistence();

      auto node = Orvek::BoundingObject::BoundingObjectFactory::get().CreateBoundingObjectFromDialog(
        this, m_HelperObject, m_ExcludedTypes);
      if (!node)
        return;
      auto* object = dynamic_cast<mitk::BoundingObject*>(node->GetData());
      // New objects are fitted to the anatomy's geometry at time step 0.
      FinishAdding(object, node, m_BaseData->GetGeometry(0), true);
    }

    void RegionOfInterestWidget::CreateBO(const std::string& type, std::function<void(mitk::DataNode*)> function)
    {
      auto object = Orvek::BoundingObject::BoundingObjectFactory::get().createBoundingObject(type);
      if (!object)
        return;
      auto node = Orvek::BoundingObject::GetNewBoundingObjectNode(object, m_HelperObject);
      // The function runs before FinishAdding, so a name it sets is already on the node when the
      // node enters the storage.
      if (function)
        function(node);
      FinishAdding(object, node, nullptr, true);
    }

    void RegionOfInterestWidget::FinishAdding(mitk::BoundingObject* object, itk::SmartPointer<mitk::DataNode> node,
                                              mitk::BaseGeometry* geometry, bool isNew)
    {
      if (!node)
        return;
      // Both picking and changing the object through its interactor refresh the spin boxes, since
      // both signals reach UpdateROIInformation.
      if (auto interactor = Orvek::BoundingObject::AddInteractor(node))
      {
        connect(interactor.GetPointer(), &Orvek::BoundingObject::InteractorEmitter::Selected, this,
                &RegionOfInterestWidget::UpdateROIInformation);
        connect(interactor.GetPointer(), &Orvek::BoundingObject::InteractorEmitter::HasBeenChanged, this,
                &RegionOfInterestWidget::UpdateROIInformation);
      }

      if (isNew)
      {
        // An object whose node cannot be added is neither announced nor selected.
        if (!m_DataStorage || !m_ParentNode || m_DataStorage->Exists(node))
        {
          MITK_WARN << "Selection object not added: no storage or parent node, or the node is already added";
          return;
        }
        // The object becomes current before PreROICreated, which fires while the node is not yet
        // in the storage; ROICreated follows once the node is in it.
        m_CurrentBoundingObject = object;
        emit PreROICreated(object);
        Orvek::BoundingObject::AddBoundingObjectNodeToParent(m_DataStorage, m_ParentNode, node, geometry);
        // When at most one visible object is reported, the views are initialized to the bounding
        // objects.
        if (m_DataManager.NumberOfVisibleObjects() <= 1)
          mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(m_DataStorage);
        emit ROICreated(object);
      }

      // Also reached for existing objects: the panel shows the object and switches to edit mode.
      emit RequestROIInformationUpdate(object);
      emit RequestUIUpdate(UI_EDIT);

      if (m_ParentNode)
      {
        // DisableCallback is set only for the span of SetVisibility, so reactions that check this
        // key see it during the visibility change alone. Deleting it afterwards leaves the
        // property list as it was before.
        m_ParentNode->SetBoolProperty(Orvek::PropertyKeys::DisableCallback, true);
        m_ParentNode->SetVisibility(true);
        m_ParentNode->GetPropertyList()->DeleteProperty(Orvek::PropertyKeys::DisableCallback);
      }

      mitk::RenderingManager::GetInstance()->InitializeViews();
      mitk::RenderingManager::GetInstance()->RequestUpdateAll();
    }

    int RegionOfInterestWidget::GetTime() const
    {
      return static_cast<int>(
        mitk::RenderingManager::GetInstance()->GetTimeNavigationController()->GetSelectedTimeStep());
    }

    void RegionOfInterestWidget::UpdateROIInformation(mitk::BoundingObject* object)
    {
      // Each setValue below emits valueChanged, whose slots reach moveROI or resizeROI; with this
      // flag raised they return without writing the shown value back.
      m_UpdatingUI = true;
      if (object)
      {
        m_CurrentBoundingObject = object;
        // An object without a geometry at this step still becomes current, yet the boxes show
        // zeros.
        if (mitk::BaseGeometry* geometry = object->GetGeometry(static_cast<unsigned int>(GetTime())))
        {
          const mitk::Point3D origin = geometry->GetOrigin();
          const mitk::Vector3D spacing = geometry->GetSpacing();
          m_Controls.ROIx->setValue(origin[0]);
          m_Controls.ROIy->setValue(origin[1]);
          m_Controls.ROIz->setValue(origin[2]);
          // Sizes are twice the spacing: spacing (5, 5, 2.5) shows as width 10, height 10 and
          // depth 5.
          m_Controls.ROIWidth->setValue(2 * spacing[0]);
          m_Controls.ROIHeight->setValue(2 * spacing[1]);
          m_Controls.ROIDepth->setValue(2 * spacing[2]);
          m_UpdatingUI = false;
          return;
        }
      }
      for (QDoubleSpinBox* box : {m_Controls.ROIx, m_Controls.ROIy, m_Controls.ROIz, m_Controls.ROIWidth,
                                  m_Controls.ROIHeight, m_Controls.ROIDepth})
        box->setValue(0);
      m_UpdatingUI = false;
    }

    void RegionOfInterestWidget::UpdateUI(UI_STATE state)
    {
      // UI_DISABLED turns everything off; UI_CREATE enables create and import; UI_EDIT also
      // enables export and the six spin boxes.
      const bool create = state == UI_CREATE || state == UI_EDIT;
      const bool edit = state == UI_EDIT;
      m_Controls.createROIButton->setEnabled(create);
      m_Controls.importROIButton->setEnabled(create);
      m_Controls.exportROIButton->setEnabled(edit);
      for (QDoubleSpinBox* box : {m_Controls.ROIx, m_Controls.ROIy, m_Controls.ROIz, m_Controls.ROIWidth,
                                  m_Controls.ROIHeight, m_Controls.ROIDepth})
        box->setEnabled(edit);
      update();
    }

    void RegionOfInterestWidget::UpdateBoundingObjectInteractors()
    {
      Orvek::BoundingObject::AddInteractorToAllBoundingObjectNodes(&m_DataManager);
    }

    mitk::BaseGeometry* RegionOfInterestWidget::CurrentGeometry()
    {
      if (!m_CurrentBoundingObject)
        return nullptr;
      if (!m_DataManager.GetNodeContainingThis(m_CurrentBoundingObject))
      {
        // Its node left the storage: the object is no longer the panel's to change.
        m_CurrentBoundingObject = nullptr;
        return nullptr;
      }
      return m_CurrentBoundingObject->GetGeometry(static_cast<unsigned int>(GetTime()));
    }

    void RegionOfInterestWidget::moveROI(unsigned int axis, const double& value)
    {
      // An axis past 2, no current object, or a refill in progress leaves the geometry untouched.
      if (axis > 2 || !m_CurrentBoundingObject || m_UpdatingUI)
        return;
      mitk::BaseGeometry* geometry = CurrentGeometry();
      if (!geometry)
        return;
      mitk::Point3D origin = geometry->GetOrigin();
      // Only the one coordinate changes: ROIy set to 12 gives origin (x, 12, z).
      origin[axis] = value;
      geometry->SetOrigin(origin);
      mitk::RenderingManager::GetInstance()->RequestUpdateAll();
      emit ROIHasBeenMoved(m_CurrentBoundingObject);
    }

    void RegionOfInterestWidget::resizeROI(unsigned int axis, const double& value)
    {
      // Sizes must stay positive (the spin boxes cannot go below 0.001).
      if (axis > 2 || !(value > 0) || !m_CurrentBoundingObject || m_UpdatingUI)
        return;
      mitk::BaseGeometry* geometry = CurrentGeometry();
      if (!geometry)
        return;
      mitk::Vector3D spacing = geometry->GetSpacing();
      // This is the inverse of the shown size: a width of 10 sets spacing 5 along axis 0.
      spacing[axis] = value / 2;
      geometry->SetSpacing(spacing, false);
      mitk::RenderingManager::GetInstance()->RequestUpdateAll();
      emit ROIHasBeenResized(m_CurrentBoundingObject);
    }

    void RegionOfInterestWidget::on_ROIx_valueChanged(double value) { moveROI(0, value); }
    void RegionOfInterestWidget::on_ROIy_valueChanged(double value) { moveROI(1, value); }
    void RegionOfInterestWidget::on_ROIz_valueChanged(double value) { moveROI(2, value); }
    void RegionOfInterestWidget::on_ROIWidth_valueChanged(double value) { resizeROI(0, value); }
    void RegionOfInterestWidget::on_ROIHeight_valueChanged(double value) { resizeROI(1, value); }
    void RegionOfInterestWidget::on_ROIDepth_valueChanged(double value) { resizeROI(2, value); }

    void RegionOfInterestWidget::on_importROIButton_clicked()
    {
      // Import needs a parent node with data; otherwise the button does nothing.
      if (!m_ParentNode || !m_ParentNode->GetData())
        return;

      QSettings settings;
      // The dialog opens in the folder last used, or in the home folder at first; the chosen
      // file's folder is stored for next time.
      const QString folder = settings.value(DEFAULT_DIR, QDir::homePath()).toString();
      const QString file =
        QFileDialog::getOpenFileName(this, tr("Open"), folder, QStringLiteral("Orvek Bounding Object (*.bdo)"));
      if (file.isEmpty())
        return;
      settings.setValue(DEFAULT_DIR, QFileInfo(file).absolutePath());

      // In unique mode the current object's node is removed before loading, so a failed load
      // leaves no current object.
      CheckBOExistence();

      mitk::BoundingObject::Pointer object;
      try
      {
        // Load may throw; the error is logged and treated like a file without a selection object.
        // Only the first loaded data counts, and it must be a BoundingObject.
        const auto loaded = mitk::IOUtil::Load(file.toUtf8().toStdString());
        if (!loaded.empty())
          object = dynamic_cast<mitk::BoundingObject*>(loaded.front().GetPointer());
      }
      catch (const std::exception& e)
      {
        MITK_WARN << "Selection object import failed: " << e.what();
      }
      if (!object)
      {
        QMessageBox::warning(window(), tr("Import error"),
                             tr("Unable to read the BoundingObject in selected file."), QMessageBox::Ok);
        return;
      }
      auto node = Orvek::BoundingObject::GetNewBoundingObjectNode(object, m_HelperObject);
      FinishAdding(object, node, nullptr, true);
    }

    void RegionOfInterestWidget::on_exportROIButton_clicked()
    {
      // Export needs a parent node and a current object still held by a node, whose name is
      // offered as the file name.
      if (!m_ParentNode || !m_CurrentBoundingObject)
        return;
      mitk::DataNode* node = m_DataManager.GetNodeContainingThis(m_CurrentBoundingObject);
      if (!node)
        return;
      QmitkIOUtil::Save(m_CurrentBoundingObject, QString::fromStdString(node->GetName()), QString(), this, false);
    }

    void RegionOfInterestWidget::ShowActionButtons()
    {
      m_Controls.createROIButton->show();
      m_Controls.importROIButton->show();
      m_Controls.exportROIButton->show();
    }

    void RegionOfInterestWidget::HideActionButtons()
    {
      m_Controls.createROIButton->hide();
      m_Controls.importROIButton->hide();
      m_Controls.exportROIButton->hide();
    }
  }
}
