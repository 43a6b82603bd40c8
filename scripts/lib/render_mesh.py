# Renders a mesh file (.obj or .ply) into a PNG with Blender, headless:
#   blender --background --factory-startup --python scripts/lib/render_mesh.py -- MESH OUT.png [WIDTH HEIGHT]
# The mesh comes in as every 3D program reads it (Y up, as LightWave has it),
# stands on a floor of half-unit squares at its lowest point, lit by a sun,
# and the camera frames it whole. Cycles on the processor: no display needed.
import math
import sys

import bpy
from mathutils import Vector

args = sys.argv[sys.argv.index("--") + 1:]
mesh_path, out_path = args[0], args[1]
width, height = (int(args[2]), int(args[3])) if len(args) >= 4 else (480, 360)

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene

if mesh_path.lower().endswith(".ply"):
    bpy.ops.import_mesh.ply(filepath=mesh_path)
elif hasattr(bpy.ops.wm, "obj_import"):
    bpy.ops.wm.obj_import(filepath=mesh_path)
else:
    bpy.ops.import_scene.obj(filepath=mesh_path)
objects = [o for o in scene.objects if o.type == "MESH"]
if not objects:
    sys.exit("render_mesh: " + mesh_path + " holds no mesh")
mesh = objects[0]
if mesh_path.lower().endswith(".ply"):
    # PLY comes in as it stands, with z up in Blender; the OBJ importer
    # turns +y up. Turned the same way, both show the polar axis upright.
    mesh.rotation_euler = (math.radians(90), 0, 0)
    bpy.context.view_layer.update()

corners = [mesh.matrix_world @ Vector(c) for c in mesh.bound_box]
low = Vector((min(c.x for c in corners), min(c.y for c in corners), min(c.z for c in corners)))
high = Vector((max(c.x for c in corners), max(c.y for c in corners), max(c.z for c in corners)))
centre = (low + high) / 2
radius = max((c - centre).length for c in corners)

surface = bpy.data.materials.new("surface")
surface.use_nodes = True
shader = surface.node_tree.nodes["Principled BSDF"]
shader.inputs["Base Color"].default_value = (0.62, 0.58, 0.50, 1.0)
shader.inputs["Roughness"].default_value = 0.55
mesh.data.materials.append(surface)

# The floor: squares of half a unit, so that the size reads off it.
bpy.ops.mesh.primitive_plane_add(size=40 * radius, location=(centre.x, centre.y, low.z))
floor = bpy.context.active_object
checker_material = bpy.data.materials.new("floor")
checker_material.use_nodes = True
nodes = checker_material.node_tree.nodes
checker = nodes.new("ShaderNodeTexChecker")
checker.inputs["Color1"].default_value = (0.16, 0.16, 0.17, 1.0)
checker.inputs["Color2"].default_value = (0.24, 0.24, 0.25, 1.0)
coordinates = nodes.new("ShaderNodeTexCoord")
mapping = nodes.new("ShaderNodeMapping")
mapping.inputs["Scale"].default_value = (1.0, 1.0, 1.0)
links = checker_material.node_tree.links
links.new(coordinates.outputs["Object"], mapping.inputs["Vector"])
links.new(mapping.outputs["Vector"], checker.inputs["Vector"])
# The checker texture's squares are half its scale's unit: scale 2 gives
# squares of half a unit.
checker.inputs["Scale"].default_value = 2.0
links.new(checker.outputs["Color"], nodes["Principled BSDF"].inputs["Base Color"])
floor.data.materials.append(checker_material)

sun_data = bpy.data.lights.new("sun", type="SUN")
sun_data.energy = 3.5
sun_data.angle = math.radians(8)
sun = bpy.data.objects.new("sun", sun_data)
sun.rotation_euler = (math.radians(40), 0, math.radians(35))
scene.collection.objects.link(sun)

world = bpy.data.worlds.new("sky")
world.use_nodes = True
world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.16, 0.19, 0.25, 1.0)
world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.6
scene.world = world

camera_data = bpy.data.cameras.new("camera")
camera_data.lens_unit = "FOV"
camera_data.angle = math.radians(38)
camera = bpy.data.objects.new("camera", camera_data)
scene.collection.objects.link(camera)
direction = Vector((2.6, -2.1, 1.45)).normalized()
narrower = camera_data.angle / 2 * min(1.0, width / height)
camera.location = centre + direction * (radius * 1.04 / math.sin(narrower))
camera.rotation_euler = (centre - camera.location).to_track_quat("-Z", "Y").to_euler()
scene.camera = camera

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 48
scene.cycles.use_denoising = False
scene.render.resolution_x = width
scene.render.resolution_y = height
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = "PNG"
scene.render.image_settings.color_mode = "RGB"
scene.render.filepath = out_path
bpy.ops.render.render(write_still=True)
