# Imports glTF exports into Blender (run headless by scripts/test.d/render.sh)
# and checks that what arrives is what each file holds: the objects of its
# scene's nodes, its cameras and lights, its animations as actions, and every
# material with an image showing it through an image texture that has
# pixels.  Files given after --render are rendered too (Cycles on the CPU,
# small and with few samples) through their camera, with the backdrop and
# ambient light of the scene extras as the world.
# Usage: blender -b --python blender_check.py -- OUT_DIR FILE... [--render FILE...]
import json
import os
import struct
import sys

import bpy

# Debian's Blender 3.4 predates numpy 1.24, which removed numpy.bool; its glTF
# importer still names it.
import numpy

if not hasattr(numpy, "bool"):
    numpy.bool = bool


def read_json(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"glTF":
        length = struct.unpack_from("<I", data, 12)[0]
        return json.loads(data[20 : 20 + length])
    return json.loads(data)


def scene_nodes(doc):
    seen = set()
    todo = list(doc.get("scenes", [{}])[doc.get("scene", 0)].get("nodes", []))
    while todo:
        n = todo.pop()
        if n in seen or n >= len(doc.get("nodes", [])):
            continue
        seen.add(n)
        todo.extend(doc["nodes"][n].get("children", []))
    return [doc["nodes"][n] for n in sorted(seen)]


def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def material_shows_image(material):
    if not material.use_nodes:
        return False
    for node in material.node_tree.nodes:
        if node.type == "TEX_IMAGE" and node.image and node.outputs["Color"].is_linked:
            if node.image.size[0] > 0 and node.image.size[1] > 0:
                return True
    return False


def check(path):
    """The problems of one file, as sentences."""
    doc = read_json(path)
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.gltf(filepath=path, convert_lighting_mode="COMPAT")
    problems = []
    nodes = scene_nodes(doc)
    want = {
        "objects": len(nodes),
        "meshes": sum(1 for n in nodes if "mesh" in n),
        "cameras": sum(1 for n in nodes if "camera" in n),
        "lights": sum(1 for n in nodes if "KHR_lights_punctual" in n.get("extensions", {})),
    }
    got = {
        "objects": len(bpy.data.objects),
        "meshes": sum(1 for o in bpy.data.objects if o.type == "MESH"),
        "cameras": sum(1 for o in bpy.data.objects if o.type == "CAMERA"),
        "lights": sum(1 for o in bpy.data.objects if o.type == "LIGHT"),
    }
    for key, n in want.items():
        if got[key] != n:
            problems.append(f"Blender has {got[key]} {key}, the file {n}")
    animated = set()
    for a in doc.get("animations", []):
        for ch in a.get("channels", []):
            if "node" in ch.get("target", {}):
                animated.add(ch["target"]["node"])
    moving = sum(
        1
        for o in bpy.data.objects
        if (o.animation_data and o.animation_data.action)
        or (
            o.type == "MESH"
            and o.data.shape_keys
            and o.data.shape_keys.animation_data
            and o.data.shape_keys.animation_data.action
        )
    )
    if animated and len(bpy.data.actions) == 0:
        problems.append("the file's animation arrives as no action")
    if moving < min(len(animated), 1):
        problems.append(f"no object moves, the file animates {len(animated)} nodes")
    textured = {
        m.get("name")
        for m in doc.get("materials", [])
        if "baseColorTexture" in m.get("pbrMetallicRoughness", {}) or "emissiveTexture" in m
    }
    for name in sorted(n for n in textured if n):
        material = bpy.data.materials.get(name)
        if material is None:
            problems.append(f'the material "{name}" is missing')
        elif not material_shows_image(material):
            problems.append(f'the material "{name}" shows no image')
    summary = ", ".join(f"{got[k]} {k}" for k in got)
    return problems, f"{summary}, {len(bpy.data.actions)} actions, {len(textured)} textured materials"


def world_from_extras(doc):
    """The backdrop for camera rays, the ambient colour for the light."""
    extras = doc.get("scenes", [{}])[doc.get("scene", 0)].get("extras", {})
    background = extras.get("background", {})
    if background.get("type") == "gradient":
        backdrop = background.get("sky", [0, 0, 0])
    else:
        backdrop = background.get("color", [0.15, 0.15, 0.15])
    ambient = extras.get("ambient", [0, 0, 0])
    world = bpy.data.worlds.new("LightWave")
    world.use_nodes = True
    tree = world.node_tree
    tree.nodes.clear()
    seen = tree.nodes.new("ShaderNodeBackground")
    seen.inputs["Color"].default_value = [*map(srgb_to_linear, backdrop), 1]
    light = tree.nodes.new("ShaderNodeBackground")
    light.inputs["Color"].default_value = [*map(srgb_to_linear, ambient), 1]
    path = tree.nodes.new("ShaderNodeLightPath")
    mix = tree.nodes.new("ShaderNodeMixShader")
    out = tree.nodes.new("ShaderNodeOutputWorld")
    tree.links.new(path.outputs["Is Camera Ray"], mix.inputs["Fac"])
    tree.links.new(light.outputs["Background"], mix.inputs[1])
    tree.links.new(seen.outputs["Background"], mix.inputs[2])
    tree.links.new(mix.outputs["Shader"], out.inputs["Surface"])
    return world


def render(path, out_dir):
    doc = read_json(path)
    scene = bpy.context.scene
    cameras = [o for o in bpy.data.objects if o.type == "CAMERA"]
    if not cameras:
        return [f"{path}: no camera to render through"]
    scene.camera = cameras[0]
    scene.world = world_from_extras(doc)
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = 16
    scene.cycles.use_denoising = False
    scene.cycles.max_bounces = 4
    aspect = doc.get("cameras", [{}])[0].get("perspective", {}).get("aspectRatio", 4 / 3)
    scene.render.resolution_y = 240
    scene.render.resolution_x = int(round(240 * aspect))
    scene.render.resolution_percentage = 100
    scene.view_settings.view_transform = "Standard"
    scene.frame_set(scene.frame_start)
    name = os.path.splitext(os.path.basename(path))[0]
    scene.render.filepath = os.path.join(out_dir, f"{name}.png")
    bpy.ops.render.render(write_still=True)
    return []


def main():
    args = sys.argv[sys.argv.index("--") + 1 :]
    out_dir, files = args[0], args[1:]
    renders = []
    if "--render" in files:
        at = files.index("--render")
        files, renders = files[:at], files[at + 1 :]
    os.makedirs(out_dir, exist_ok=True)
    failed = 0
    for path in files + renders:
        try:
            problems, summary = check(path)
        except Exception as e:  # the importer's own failure fails the file
            lines = [line.strip() for line in str(e).splitlines()]
            last = [line for line in lines if line and not line.startswith("Location:")][-1:]
            last = last or [type(e).__name__]
            problems, summary = [f"the import failed: {last[0].strip()}"], "not imported"
        if not problems and path in renders:
            problems = render(path, out_dir)
        print(f"{'FAIL' if problems else 'ok'} {path}: {summary}", flush=True)
        for p in problems:
            print(f"  problem: {p}", flush=True)
        failed += bool(problems)
    print(f"blender: {len(files) + len(renders) - failed} passed, {failed} failed", flush=True)
    sys.stdout.flush()
    os._exit(1 if failed else 0)


main()
