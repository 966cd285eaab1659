/*
 * Gives entities ids, finds them by name, writes their raw BRep files and builds the partition
 * shape by fusing every entity. The export checks that entity names are distinct and creates the
 * geometry directories before the parallel writes start. The partition shape is fused on first
 * request and kept afterwards, and statistics are measured on that cached shape.
 */
#include "geometryData/GeometryData.h"

#include <set>

#include "geometryData/DistinctNames.h"
#include "geometryData/NamedLookup.h"
#include "geometryData/ShapeList.h"
#include "geometryData/TopoEntity.h"
#include "geometryData/WorkingDirectory.h"
#include "misc/JsonLimits.h"
#include "misc/ParallelFor.h"
#include "misc/Utilities.h"
#include "topology/ShapeAlgorithms.h"
#include "vemra_exception.h"

int GeometryData::nextEntityId() const
{
    return idAfter(highestId(entities), "a new entity");
}

std::shared_ptr<TopoEntity> GeometryData::getEntity(std::string name) const
{
    return findByName(entities, name, "entity");
}

void GeometryData::addEntity(std::shared_ptr<TopoEntity> entity)
{
    // An id of 0 marks an entity with no id yet. It gets the id after the highest one in use, so
    // two entities already at 3 and 7 give 8.
    if (entity->getId() == 0) {
        entity->setId(nextEntityId());
    }
    entities.push_back(std::move(entity));
}

void GeometryData::exportRawGeometry()
{
    requireWorkingDirectory(workingDirectory);
    // Two entities of one name would write one file from two threads at once.
    DistinctNames names("Entity names are not unique: ", "");
    for (const auto& entity : entities) {
        names.add(entity->getName());
    }
    createDirectory(workingDirectory + "/geometry");
    createDirectory(workingDirectory + "/geometry/raw/");
    // Each index writes only its own entity. The distinct-name check above keeps any two threads
    // from writing the same file.
    parallelFor(static_cast<int>(entities.size()),
                [this](int i) { entities[static_cast<std::size_t>(i)]->writeBrep(workingDirectory); });
}

TopoDS_Shape GeometryData::getPartitionShape()
{
    // The fuse runs only while the cached shape is null. Later calls return the stored shape.
    if (partitionShape.IsNull()) {
        partitionShape = ShapeList(entities).fuse();
    }
    return partitionShape;
}

ShapeStatistics GeometryData::getStatistics()
{
    ShapeStatistics statistics;
    getShapeStatistics(getPartitionShape(), statistics);
    return statistics;
}
