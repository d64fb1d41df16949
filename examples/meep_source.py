#!/usr/bin/env python3
"""A Tavora mode launched into MEEP's 3-D circular metal guide, and checked downstream.

The mode's transverse fields on one plane z = z0 are the source: by the equivalence principle
the surface currents

    J = n x H = (-Hy, Hx, 0),    M = -n x E = (Ey, -Ex, 0),    n = +z,

radiate the mode towards +z and nothing towards -z (the fields they make on the -z side
cancel). MEEP puts each current component at its own Yee position (Jx where Ex lives, at
(i + 1/2, j); Jy at (i, j + 1/2); Mx where Hx lives ...), and asks the source's amplitude
function for exactly those points: FieldMaps.field_at gives the mode there from its formulas,
where interpolating the maps would meet their zeros outside the wall.

Units and conventions, Tavora to MEEP (MEEP's length unit a = 1 mm):
  - frequency: f_meep = f_GHz / 299.792458 (1 / wavelength in mm);
  - MEEP's fields have eps0 = mu0 = c = 1, so its H is eta0 times an H in A/mm, eta0 = 120 pi
    (the wave impedance the maps use): H_meep = eta0 H, E_meep = E;
  - Tavora's phasors take e^{+j omega t}, MEEP's e^{-i omega t}: a MEEP amplitude is the complex
    conjugate of Tavora's. (A co-rotating Tavora mode, conjugated, is MEEP's co-rotating one;
    left unconjugated it would turn the other way.)

The downstream plane's EX and EY (MEEP's DFT at the frequency, conjugated back) go to
tavora.decompose, which projects them onto the guide's propagating modes.

    python3 examples/meep_source.py              # TE01, 30 mm, 15 GHz, 1 px/mm: the mode content
    python3 examples/meep_source.py --resolution 2 --mode OTE 1 1 --diameter 20 --frequency 12
    python3 examples/meep_source.py --check 0.99 # exit 1 when the mode carries below 99 %

Measured (MEEP 1.25, 1 px/mm, 30 mm downstream): TE01 in 30 mm at 15 GHz 99.6 % (8 s on two
cores); TE11 in 20 mm at 12 GHz 98.4 % (98.7 % at 1.5 px/mm). What is missing is mostly the
sampling of MEEP's staircased wall: its DFT fields interpolated to the voxel centres meet the
zeros inside the metal, and a mode strong at the wall (TE11, TM01) loses more than TE01, whose
E vanishes there. decompose counts what no mode explains at 120 pi ohm, which near cutoff
overstates a TE residual's power by 1 / q.

Exit status: 0 when the intended mode carries at least --check of the power downstream and
behind the source there is at most 1 - --check of that power (or no check was asked for), 1
when not, 2 for bad arguments, 77 when MEEP (python3-meep) or the
tavora module is not installed (the test runner's "skipped").
"""

import argparse
import sys
import time

SKIP = 77


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mode", nargs=3, metavar=("POL", "M", "N"), default=["OTE", "0", "1"],
                        help="the mode as field_maps takes it (default: OTE 0 1, TE01)")
    parser.add_argument("--diameter", type=float, default=30.0, help="guide diameter in mm (default 30)")
    parser.add_argument("--frequency", type=float, default=15.0, help="frequency in GHz (default 15)")
    parser.add_argument("--resolution", type=float, default=1.0, help="MEEP pixels per mm (default 1)")
    parser.add_argument("--length", type=float, default=30.0,
                        help="mm from the source plane to the checked plane (default 30)")
    parser.add_argument("--check", type=float, default=None, metavar="FRACTION",
                        help="exit 1 unless the intended mode carries at least this fraction of the power")
    args = parser.parse_args(argv)
    try:
        args.m, args.n = int(args.mode[1]), int(args.mode[2])
    except ValueError:
        parser.error("--mode takes POL M N with whole numbers M and N")
    args.pol = args.mode[0]
    for name in ("diameter", "frequency", "resolution", "length"):
        if not getattr(args, name) > 0:
            parser.error(f"--{name} must be above 0")
    return args


def launch(args, mp, np, tavora):
    """The MEEP run; returns decompose's result downstream, the intended mode's fraction of it and
    the power behind the source over the power downstream."""
    radius = args.diameter / 2
    eta0 = 120 * np.pi  # ohm: the wave impedance of the maps' normalisation
    # The mode (its maps are not needed: a small grid gives field_at the run's inputs; a mode
    # at or below cutoff is refused here with the tool's message).
    mode = tavora.field_maps(args.pol, args.m, args.n, diameter_mm=args.diameter, frequency_ghz=args.frequency,
                             grid=16, radius=7.5, cx=7.5, cy=7.5)

    fcen = args.frequency / 299.792458  # 1/mm
    pml = 1.0 / fcen  # a free-space wavelength of PML at each end
    side = args.diameter + 2.0  # the metal wall plus a millimetre of metal around it
    depth = 2 * pml + 4.0 + args.length
    z_source = -depth / 2 + pml + 2.0
    z_check = z_source + args.length
    cell = mp.Vector3(side, side, depth)
    geometry = [mp.Block(size=mp.Vector3(mp.inf, mp.inf, mp.inf), material=mp.metal),
                mp.Cylinder(radius=radius, height=mp.inf, material=mp.air)]

    def amplitude(component):
        # MEEP asks for the amplitude at each point of the component's Yee grid (p.x, p.y in
        # mm from the axis): the conjugated Tavora field there, H in MEEP's units.
        def at(p):
            f = mode.field_at(p.x, p.y)
            ex, ey = complex(f["ex"]).conjugate(), complex(f["ey"]).conjugate()
            hx, hy = eta0 * complex(f["hx"]).conjugate(), eta0 * complex(f["hy"]).conjugate()
            return {"Jx": -hy, "Jy": hx, "Mx": ey, "My": -ex}[component]
        return at

    src = mp.GaussianSource(fcen, fwidth=0.25 * fcen)
    plane = mp.Vector3(side, side, 0)
    centre = mp.Vector3(0, 0, z_source)
    sources = [mp.Source(src, component=c, center=centre, size=plane, amp_func=amplitude(name))
               for c, name in ((mp.Ex, "Jx"), (mp.Ey, "Jy"), (mp.Hx, "Mx"), (mp.Hy, "My"))]
    sim = mp.Simulation(cell_size=cell, resolution=args.resolution, geometry=geometry, sources=sources,
                        boundary_layers=[mp.PML(pml, direction=mp.Z)], force_complex_fields=True,
                        eps_averaging=False)
    # The checked plane downstream, and one just behind the source, where a one-way source
    # leaves next to nothing.
    planes = {"down": z_check, "up": z_source - 1.5}
    dfts = {name: sim.add_dft_fields([mp.Ex, mp.Ey], [fcen], where=mp.Volume(
        center=mp.Vector3(0, 0, z), size=mp.Vector3(args.diameter, args.diameter, 0))) for name, z in planes.items()}
    sim.run(until_after_sources=mp.stop_when_fields_decayed(20, mp.Ex, mp.Vector3(radius / 3, 0, z_check), 1e-4))

    content = {}
    for name, dft in dfts.items():
        # MEEP's arrays are [x, y]; the maps' and decompose's [j, i] is the transpose.
        # Conjugated back into Tavora's e^{+j omega t}.
        ex = np.conj(sim.get_dft_array(dft, mp.Ex, 0)).T
        ey = np.conj(sim.get_dft_array(dft, mp.Ey, 0)).T
        x, y, _, _ = sim.get_array_metadata(dft_cell=dft)
        x, y = np.asarray(x), np.asarray(y)
        step = x[1] - x[0]
        content[name] = tavora.decompose((ex, ey), diameter_mm=args.diameter, frequency_ghz=args.frequency,
                                         cell_mm=step, cx=-x[0] / step, cy=-y[0] / step)
    backward = content["up"]["total_power_w"] / content["down"]["total_power_w"]
    content = content["down"]
    family = "TE" if "TE" in args.pol else "TM"
    fraction = sum(r["fraction"] for r in content["modes"]
                   if (r["family"], r["m"], r["n"], r["polarization"]) == (family, args.m, args.n, args.pol))
    return content, fraction, backward


def main(argv):
    args = parse_args(argv)
    try:
        import meep as mp
        import numpy as np
        import tavora
    except ImportError as missing:
        print(f"meep_source: skipped, {missing.name} is not installed (Debian: python3-meep)", file=sys.stderr)
        return SKIP
    mp.verbosity(0)
    started = time.monotonic()
    try:
        content, fraction, backward = launch(args, mp, np, tavora)
    except ValueError as refused:
        print(f"meep_source: {refused}", file=sys.stderr)
        return 2
    seconds = time.monotonic() - started
    print(f"{args.pol}{args.m},{args.n} in a {args.diameter:g} mm guide at {args.frequency:g} GHz, "
          f"{args.resolution:g} px/mm, checked {args.length:g} mm downstream ({seconds:.1f} s):")
    for r in content["modes"][:5]:
        print(f"  {r['polarization']}{r['m']},{r['n']}  {100 * r['fraction']:8.4f} %")
    print(f"  residual    {100 * content['residual_fraction']:8.4f} %")
    print(f"intended mode: {100 * fraction:.2f} % of the power")
    print(f"behind the source: {100 * backward:.3f} % of the power downstream")
    if args.check is not None and fraction < args.check:
        print(f"meep_source: the intended mode carries {fraction:.4f} of the power, below {args.check}",
              file=sys.stderr)
        return 1
    # A source that is not one-way (a sign of J or M wrong) sends as much backwards, or all.
    if args.check is not None and backward > 1 - args.check:
        print(f"meep_source: {backward:.4f} of the power goes backwards: the source is not one-way",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
