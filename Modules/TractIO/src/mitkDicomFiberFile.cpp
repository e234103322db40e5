/*
 * Turns a DICOM Tractography Results file into fiber bundles with the dcmtract library.
 * ReadDicomFiberFile loads the file into a TrcTractographyResults owned by a unique_ptr and reads
 * the patient, study, series, instance, SOP class and frame-of-reference identifiers once. It then
 * builds one bundle per track set through TrackSetPolyData, and stamps each bundle with those
 * shared identifiers plus the set's own algorithm, model and anatomy codes. Queried wraps every
 * dcmtract getter, so a getter that leaves its argument untouched yields "-".
 */
#include "mitkDicomFiberFile.h"

#include <mitkException.h>
#include <mitkLog.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmtract/trctractographyresults.h>
#include <dcmtk/dcmtract/trctrack.h>
#include <dcmtk/dcmtract/trctrackset.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <memory>

namespace mitk
{
  namespace
  {
    // The text a query leaves in a string that starts as "-".
    template <class Query>
    std::string Queried(Query query)
    {
      OFString value = "-";
      query(value);
      return value.c_str();
    }

    // Builds one VTK polyline per track, with all tracks sharing one point array. Points are
    // appended in track order, and each track's data is read as count triples of x, y, z. Example:
    // tracks of 3 and 2 points give points 0 to 4, with cells {0,1,2} and {3,4}.
    vtkSmartPointer<vtkPolyData> TrackSetPolyData(TrcTrackSet* trackSet)
    {
      auto points = vtkSmartPointer<vtkPoints>::New();
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      for (TrcTrack* track : trackSet->getTracks())
      {
        const Float32* data = nullptr;
        const size_t count = track->getTrackData(data);
        // A track whose data pointer stays null still gets a cell, of zero points, so the cell
        // count equals the track count and cell i stays track i.
        lines->InsertNextCell(static_cast<vtkIdType>(data ? count : 0));
        for (size_t i = 0; data && i < count; ++i)
          lines->InsertCellPoint(points->InsertNextPoint(data[3 * i], data[3 * i + 1], data[3 * i + 2]));
      }
      auto polyData = vtkSmartPointer<vtkPolyData>::New();
      polyData->SetPoints(points);
      polyData->SetLines(lines);
      return polyData;
    }
  }

  std::vector<FiberBundle::Pointer> ReadDicomFiberFile(const std::string& path)
  {
    TrcTractographyResults* loaded = nullptr;
    // The unique_ptr takes whatever loadFile handed back before the status check, so that object
    // is deleted even when the check below throws.
    const OFCondition status = TrcTractographyResults::loadFile(path.c_str(), loaded);
    std::unique_ptr<TrcTractographyResults> results(loaded);
    if (status.bad() || !results)
      mitkThrow() << "Unable to load tractography dicom file: " << status.text();

    const std::string patientId = Queried([&](OFString& v) { results->getPatient().getPatientID(v); });
    const std::string patientName = Queried([&](OFString& v) { results->getPatient().getPatientName(v); });
    const std::string study = Queried([&](OFString& v) { results->getStudy().getStudyInstanceUID(v); });
    const std::string series = Queried([&](OFString& v) { results->getSeries().getSeriesInstanceUID(v); });
    const std::string instance = Queried([&](OFString& v) { results->getSOPCommon().getSOPInstanceUID(v); });
    const std::string sopClass = Queried([&](OFString& v) { results->getSOPCommon().getSOPClassUID(v); });
    const std::string frameOfReference =
      Queried([&](OFString& v) { results->getFrameOfReference().getFrameOfReferenceUID(v); });
    MITK_INFO << "Patient Name: " << patientName;
    MITK_INFO << "Study       : " << study;
    MITK_INFO << "Series      : " << series;
    MITK_INFO << "Instance    : " << instance;
    MITK_INFO << std::string(73, '-');

    std::vector<FiberBundle::Pointer> result;
    OFVector<TrcTrackSet*>& trackSets = results->getTrackSets();
    for (size_t i = 0; i < trackSets.size(); ++i)
    {
      TrcTrackSet* set = trackSets[i];
      MITK_INFO << "  Track Set #" << i << ": " << set->getNumberOfTracks() << " Tracks, "
                << set->getNumberOfTrackSetStatistics() << " Track Set Statistics, "
                << set->getNumberOfTrackStatistics() << " Track Statistics, " << set->getNumberOfMeasurements()
                << " Measurements ";
      auto bundle = FiberBundle::New(TrackSetPolyData(set));

      // Only the first algorithm identification of the set is read; any later ones are ignored.
      CodeSequenceMacro& algorithm = set->getTrackingAlgorithmIdentification().at(0)->getAlgorithmNameCode();
      PropertyList* properties = bundle->GetPropertyList();
      properties->SetStringProperty("DICOM.algo_code.value", Queried([&](OFString& v) { algorithm.getCodeValue(v, 0, OFTrue); }).c_str());
      properties->SetStringProperty("DICOM.algo_code.meaning", Queried([&](OFString& v) { algorithm.getCodeMeaning(v, 0); }).c_str());
      CodeSequenceMacro& model = set->getDiffusionModelCode();
      properties->SetStringProperty("DICOM.model_code.value", Queried([&](OFString& v) { model.getCodeValue(v, 0, OFTrue); }).c_str());
      properties->SetStringProperty("DICOM.model_code.meaning", Queried([&](OFString& v) { model.getCodeMeaning(v, 0); }).c_str());
      CodeWithModifiers& anatomy = set->getTrackSetAnatomy();
      properties->SetStringProperty("DICOM.anatomy.value", Queried([&](OFString& v) { anatomy.getCodeValue(v, 0, OFTrue); }).c_str());
      properties->SetStringProperty("DICOM.anatomy.meaning", Queried([&](OFString& v) { anatomy.getCodeMeaning(v, 0); }).c_str());
      // The file-wide identifiers go on every bundle, so a bundle written back alone by the DICOM
      // writer still names the same patient, study, series and referenced instance.
      properties->SetStringProperty("DICOM.patient_id", patientId.c_str());
      properties->SetStringProperty("DICOM.patient_name", patientName.c_str());
      properties->SetStringProperty("DICOM.study_instance_uid", study.c_str());
      properties->SetStringProperty("DICOM.series_instance_uid", series.c_str());
      properties->SetStringProperty("DICOM.sop_instance_uid", instance.c_str());
      properties->SetStringProperty("DICOM.sop_class_uid", sopClass.c_str());
      properties->SetStringProperty("DICOM.frame_of_reference_uid", frameOfReference.c_str());

      result.push_back(bundle);
      MITK_INFO << "Fiber bundle read";
    }
    return result;
  }
}
