#pragma once

#include "ui_OrvekRegionOfInterestWidget.h"

#include <OrvekDataManager.h>

#include <mitkBoundingObject.h>
#include <mitkDataNode.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace mitk
{
  class BaseData;
  class BaseGeometry;
  class DataStorage;
}

namespace Orvek
{
  namespace Widgets
  {
    // The panel that creates, imports and exports selection objects and shows and edits the
    // centre (origin) and size (twice the spacing) of the current one. New objects go under
    // the parent node; objects created with the panel's own button are fitted to the anatomy.
    class RegionOfInterestWidget : public QWidget
    {
      Q_OBJECT

    public:
      // User-settings key of the folder last used for import.
      static const QString DEFAULT_DIR;

      enum UI_STATE
      {
        UI_DISABLED = 0,
        UI_CREATE = 1,
        UI_EDIT = 2
      };
      Q_ENUM(UI_STATE)

      explicit RegionOfInterestWidget(QWidget* parent = nullptr);
      ~RegionOfInterestWidget() override;

      // The storage the panel adds to and removes from; attaches interactors to every
      // selection-object node in it.
      void SetDataStorage(mitk::DataStorage* storage);
      // The node under which new objects are added (not held: its owner keeps it alive).
      void SetParentNode(itk::SmartPointer<mitk::DataNode> node);
      // The anatomy whose geometry the Create button fits new objects to (not held).
      void SetAnat(itk::SmartPointer<mitk::DataNode> node);

      // Creates an object of the kind without a dialog, lets the function name the node, and
      // adds it under the parent node with the kind's default geometry. Unknown kinds do
      // nothing; without a parent node nothing is added (a warning is logged).
      void CreateBO(const std::string& type, std::function<void(mitk::DataNode*)> function);
      // Connects the node to the panel (an interactor whose selection and changes show the
      // object). With isNew the object becomes current and its node is added under the parent
      // node (fitted to the geometry when one is given), announced by PreROICreated and
      // ROICreated.
      void FinishAdding(mitk::BoundingObject* object, itk::SmartPointer<mitk::DataNode> node,
                        mitk::BaseGeometry* geometry, bool isNew);

      // Axis 0 to 2: sets the current object's origin coordinate / size along the axis.
      void moveROI(unsigned int axis, const double& value);
      void resizeROI(unsigned int axis, const double& value);

      // The time step selected in the framework's time navigation.
      int GetTime() const;
      // In unique mode with a current object: removes its node and forgets it.
      void CheckBOExistence();

      void ShowActionButtons();
      void HideActionButtons();

      // Kinds the Create dialog does not offer.
      QList<QString> m_ExcludedTypes;
      // Creating or importing first removes the node of the current object.
      bool m_UniqueBoundingObject;

    signals:
      void RequestUIUpdate(Orvek::Widgets::RegionOfInterestWidget::UI_STATE state);
      void RequestROIInformationUpdate(mitk::BoundingObject* object);
      void DataStorageChanged();
      void SelectedNodeChanged();
      void PreROICreated(mitk::BoundingObject* object);
      void ROICreated(mitk::BoundingObject* object);
      void ROIHasBeenMoved(mitk::BoundingObject* object);
      void ROIHasBeenResized(mitk::BoundingObject* object);

    public slots:
      void on_createROIButton_clicked();
      void on_importROIButton_clicked();
      void on_exportROIButton_clicked();
      // Makes the object current and shows its geometry (zeros for null, which keeps the
      // current object).
      void UpdateROIInformation(mitk::BoundingObject* object);
      void UpdateUI(Orvek::Widgets::RegionOfInterestWidget::UI_STATE state);
      void UpdateBoundingObjectInteractors();
      void on_ROIx_valueChanged(double value);
      void on_ROIy_valueChanged(double value);
      void on_ROIz_valueChanged(double value);
      void on_ROIWidth_valueChanged(double value);
      void on_ROIHeight_valueChanged(double value);
      void on_ROIDepth_valueChanged(double value);

    private:
      // The geometry of the current object at the selected time step, or null. Forgets the
      // current object when no node of the storage holds it any more.
      mitk::BaseGeometry* CurrentGeometry();
      void RemoveCurrentObjectNode();

      Ui_RegionOfInterestWidget m_Controls;
      Orvek::DataManager m_DataManager;
      mitk::DataStorage* m_DataStorage;
      mitk::DataNode* m_ParentNode;
      mitk::BaseData* m_BaseData;
      // Held, so that an object whose node was removed elsewhere never dangles.
      itk::SmartPointer<mitk::BoundingObject> m_CurrentBoundingObject;
      bool m_HelperObject;
      bool m_UpdatingUI;
    };
  }
}
