# Composes examples/ejemplo_nacional.sla from the actors of the smaller examples (renamed and
# rewired onto three nodes) and prints the RAW generator records of its plants.
import re, sys
import os
EX = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'examples') + '/'
def lines(f): return open(EX + f).read().split('\n')
def block(f, cls, nombre, ind='    '):
    L = lines(f)
    for i, l in enumerate(L):
        if l == ind + ':= <+' + cls + '>' and any(L[j].strip() == 'nombre= %s;' % nombre for j in range(i, i + 7)):
            for k in range(i, len(L)):
                if L[k] == ind + '<-' + cls + '>;':
                    return '\n'.join(L[i:k + 1])
    raise SystemExit('no %s %s in %s' % (cls, nombre, f))
def sub(t, a, b, count=1):
    if a not in t: raise SystemExit('missing ' + a + ' in ' + t[:200])
    return t.replace(a, b) if count == 0 else t.replace(a, b, count)
def ren(t, old, new): return sub(t, 'nombre= %s;' % old, 'nombre= %s;' % new)
def nodo(t, n): return re.sub(r'nodo= <TNodo\.\w+>;', 'nodo= <TNodo.%s>;' % n, t)
def flucar(t, barra, cod): return re.sub(r'barras_flucar= \[[^\]]*\];\n(\s*)codigos_flucar= \[[^\]]*\];',
    lambda m: "barras_flucar= [1| %d];\n%scodigos_flucar= [1| '%s'];" % (barra, m.group(1), cod), t)
# bus per zone: generators at 1 (Norte), 3 (Centro), 5 (Sur)
G = {'Norte': 1, 'Centro': 3, 'Sur': 5}
gens, dems, sums, nods, arcs, comercio, usos, fuentes = [], [], [], [], [], [], [], []
gencodes = []
def gen(f, cls, nom, nuevo, n, cod):
    t = block(f, cls, nom)
    if nuevo != nom: t = ren(t, nom, nuevo)
    t = flucar(nodo(t, n), G[n], cod)
    gencodes.append((G[n], cod, nuevo))
    gens.append(t); return t
# thermal park at Centro
for cls, nom, cod in [('TGTer_Basico', 'Base', 'BA'), ('TGTer_OnOffPorPaso', 'Ciclo', 'CI'), ('TGTer_OnOffPorPoste', 'Turbina', 'TU'),
                      ('TGTer_ArranqueParada', 'Vapor', 'VA'), ('TGTer_Basico_TRep', 'Motor', 'MO'), ('TGTer_Basico_PyCVariable', 'Diesel', 'DI'),
                      ('TGTer_OnOffPorPaso_ConRestricciones', 'Rigida', 'RI'), ('TGTer_combinado', 'Combinado', 'CC'), ('TBiomasaEmbalsable', 'Biomasa', 'BI')]:
    gen('ejemplo_parque_termico.sla', cls, nom, nom, 'Centro', cod)
# gas burners at Sur (fed by the fuel network)
gen('ejemplo_gas.sla', 'TGSimple_MonoCombustible', 'Ciclo', 'CicloGas', 'Sur', 'CG')
gen('ejemplo_gas.sla', 'TGSimple_BiCombustible', 'Dual', 'Dual', 'Sur', 'DU')
# hydro cascade and renewables at Norte
lago = gen('ejemplo_renovables.sla', 'THidroConEmbalse', 'Lago', 'Lago', 'Norte', 'LA')
bina = gen('ejemplo_binacional.sla', 'THidroConEmbalseBinacional', 'Binacional', 'Binacional', 'Norte', 'BN')
for cls, nom, cod in [('THidroDePasada', 'PasadaArriba', 'PA'), ('THidroDePasada', 'PasadaAbajo', 'PB'), ('THidroConBombeo', 'Bombeo', 'BO'),
                      ('TParqueEolico', 'Eolico', 'EO'), ('TParqueEolico_vxy', 'EolicoVxy', 'EV'), ('TSolarPV', 'Solar', 'SO'),
                      ('TSolarTermico', 'SolarTermico', 'ST'), ('TBancoDeBaterias01', 'Bateria', 'BT')]:
    gen('ejemplo_renovables.sla', cls, nom, nom, 'Sur' if nom in ('Solar', 'SolarTermico', 'Bateria') else 'Norte', cod)
COMPRAS_AG = '''    := <+TFuenteUniforme>
      capa= 0;
      nb_nid= 1;
      nb_nid_version= 1;
      nb_flg_nubeseable= 0;
      nombre= ComprasAg;
      durPasoDeSorteoEnHoras= 1;
      NombresDeBornes_Publicados= [1| P];
      ResumirPromediando= 1;
      lpd= <+TFichasLPD>
        capa= 0;
        n= 1;
        := <+TFichaFuenteUniforme>
          capa= 0;
          fecha= 2024-01-01;
          expandida= 0;
          periodicidad= NIL;
          minimo= 0;
          maximo= 30;
        <-TFichaFuenteUniforme>;
      <-TFichasLPD>;
    <-TFuenteUniforme>;'''
def campos(t, cambios):
    for k, v in cambios.items(): t = re.sub(r'(\n\s*%s= )[^;]*;' % re.escape(k), lambda m: m.group(1) + v + ';', t, count=1)
    return t
# Lago sits 40 m above the binational lake; the run-of-river plants below it
lago = campos(lago, {'hIni': '90', 'hmin': '80', 'hmax': '100', 'PuntosCotaVolumen_h': '[3| 80.0000000000, 90.0000000000, 100.0000000000]',
                     'cotaMV0': '99', 'cotaMV1': '100', 'cotaControlCrecida_Inicio': '101', 'cotaControlCrecida_Pleno': '103', 'cotaControlCrecida_Medio': '102'})
gens[gencodes.index((1, 'LA', 'Lago'))] = lago
# The renewables example's tailwater rise (0.01 m per (m3/s)^2) is for ~40 m3/s; here the binational
# plant sends 300-700 m3/s through them, which would raise the tailwater by kilometres and leave
# them idle: 3e-6 gives about 1.5 m at 700 m3/s.
for nom, cambios in [('PasadaArriba', {'hToma': '30', 'Qmax_Turb': '400', 'Pmax_Gen': '45', 'cbQE': '0.000003'}),
                     ('PasadaAbajo', {'Qmax_Turb': '450', 'Pmax_Gen': '75', 'cbQE': '0.000003'})]:
    k = [i for i, t in enumerate(gens) if 'nombre= %s;' % nom in t][0]; gens[k] = campos(gens[k], cambios)
# the one plant upstream of a plant (its list of upstream plants was empty)
def aguas_arriba(t, central):
    return sub(t, '''centralesAguasArriba= <+TListaCentralesAguasArriba>
            capa= 0;
            n= 0;
          <-TListaCentralesAguasArriba>;''', '''centralesAguasArriba= <+TListaCentralesAguasArriba>
            capa= 0;
            n= 1;
            := <+TFichaCentralAguasArriba>
              capa= 0;
              central= <%s>;
              coef= 1;
            <-TFichaCentralAguasArriba>;
          <-TListaCentralesAguasArriba>;''' % central)
# the cascade Lago -> Binacional -> PasadaArriba -> PasadaAbajo
i = gens.index(lago); gens[i] = sub(lago, 'central_lagoDescarga= <?.?>;', 'central_lagoDescarga= <THidroConEmbalseBinacional.Binacional>;')
j = gens.index(bina)
b = sub(bina, 'central_lagoDescarga= <?.?>;', 'central_lagoDescarga= <THidroDePasada.PasadaArriba>;')
b = aguas_arriba(b, 'THidroConEmbalse.Lago')
b = sub(b, 'fuenteDeAportes= <TFuenteConstante.Aportes>;', 'fuenteDeAportes= <TFuenteConstante.AportesBinacional>;')
# the partner's purchases: a uniform draw here (no hourly records file)
b = b.replace('<TFuenteSintetizadorCEGH.ComprasAg>', '<TFuenteUniforme.ComprasAg>')
gens[j] = b
k = [i for i, t in enumerate(gens) if 'nombre= PasadaArriba;' in t][0]
gens[k] = aguas_arriba(gens[k], 'THidroConEmbalseBinacional.Binacional')
# demands
# the northern demand at half the renewables example's, which the northern plants, the spot market
# and the links from Centro can serve
def escalar(t, claves, f):
    return re.sub(r'(\n\s*(?:%s)= \[\d+\| )([^\]]*)\]' % '|'.join(claves),
                  lambda m: m.group(1) + ', '.join('%.10f' % (float(x) * f) for x in m.group(2).split(',')) + ']', t)
dems.append(escalar(nodo(ren(block('ejemplo_renovables.sla', 'TDemanda01', 'Demanda'), 'Demanda', 'DemNorte'), 'Norte'),
                    ['PotDiaHabil', 'PotDiaMedioFeriado', 'PotDiaFeriado'], 0.5))
dems.append(nodo(ren(block('ejemplo_parque_termico.sla', 'TDemanda01', 'Demanda'), 'Demanda', 'DemCentro'), 'Centro'))
d = sub(block('ejemplo_red.sla', 'TDemandaDetallada', 'DemSur'), 'ArchiDatos= ejemplo_red_demanda_sur.bin;', 'ArchiDatos= ejemplo_nacional_demanda_sur.bin;')
dems.append(d)
dems.append(block('ejemplo_gas.sla', 'TDemandaCombustibleAnioBaseEIndices', 'Industria'))
def gasnodos(t): return t.replace('<TNodoCombustible.Norte>', '<TNodoCombustible.GasNorte>').replace('<TNodoCombustible.Sur>', '<TNodoCombustible.GasSur>')
gens = [gasnodos(t) for t in gens]; dems = [gasnodos(t) for t in dems]
sums.append(gasnodos(block('ejemplo_gas.sla', 'TSuministroSimpleCombustible', 'Gasoducto')))
sums.append(gasnodos(block('ejemplo_gas.sla', 'TRegasificadora', 'Terminal')))
# nodes: three electrical in three zones, two fuel nodes
nn = block('ejemplo_flucar.sla', 'TNodo', 'Norte')
for z, n in enumerate(['Norte', 'Centro', 'Sur']):
    t = ren(nn, 'Norte', n); t = sub(t, 'ZonaFlucar= 1;', 'ZonaFlucar= %d;' % (z + 1)); nods.append(t)
nods.append(ren(block('ejemplo_gas.sla', 'TNodoCombustible', 'Norte'), 'Norte', 'GasNorte'))
nods.append(ren(block('ejemplo_gas.sla', 'TNodoCombustible', 'Sur'), 'Sur', 'GasSur'))
a1 = block('ejemplo_flucar.sla', 'TArco', 'NorteSur'); a2 = block('ejemplo_flucar.sla', 'TArco', 'SurNorte')
def arco(t, old, new, a, b):
    t = ren(t, old, new); t = re.sub(r'nodoA= <TNodo\.\w+>;', 'nodoA= <TNodo.%s>;' % a, t); return re.sub(r'nodoB= <TNodo\.\w+>;', 'nodoB= <TNodo.%s>;' % b, t)
arcs += [arco(a1, 'NorteSur', 'NorteCentro', 'Norte', 'Centro'), arco(a2, 'SurNorte', 'CentroNorte', 'Centro', 'Norte'),
         arco(a1, 'NorteSur', 'CentroSur', 'Centro', 'Sur'), arco(a2, 'SurNorte', 'SurCentro', 'Sur', 'Centro')]
arcs.append(gasnodos(block('ejemplo_gas.sla', 'TArcoCombustible', 'Troncal')))
sp = block('ejemplo_flucar.sla', 'TMercadoSpot_postizado', 'Spot'); sp = re.sub(r"barras_flucar= \[1\| 2\];", 'barras_flucar= [1| 2];', sp)
comercio.append(sp)
pr = block('ejemplo_flucar.sla', 'TContratoModalidadDevolucion', 'Prestamo'); pr = sub(pr, 'barras_flucar= [1| 4];', 'barras_flucar= [1| 6];')
comercio.append(pr)
usos.append(block('ejemplo_red.sla', 'TUsoGestionable_postizado', 'Gestionable'))
# sources
for f, cls, nom, nuevo in [('ejemplo_renovables.sla', 'TFuenteConstante', 'Aportes', 'Aportes'), ('ejemplo_renovables.sla', 'TFuenteConstante', 'AportesBombeo', 'AportesBombeo'),
                           ('ejemplo_renovables.sla', 'TFuenteConstante', 'AportesPasada', 'AportesPasada'), ('ejemplo_renovables.sla', 'TFuenteConstante', 'AportesPasadaAbajo', 'AportesPasadaAbajo'),
                           ('ejemplo_renovables.sla', 'TFuenteSintetizadorCEGH', 'Series', 'Series'), ('ejemplo_binacional.sla', 'TFuenteConstante', 'Aportes', 'AportesBinacional'),
                           ('ejemplo_flucar.sla', 'TFuenteUniforme', 'PrecioSpot', 'PrecioSpot'),
                           ('ejemplo_parque_termico.sla', 'TFuenteConstante', 'PotDiesel', 'PotDiesel'), ('ejemplo_parque_termico.sla', 'TFuenteConstante', 'CostoDiesel', 'CostoDiesel')]:
    t = block(f, cls, nom); fuentes.append(ren(t, nom, nuevo) if nuevo != nom else t)
    if nuevo == 'AportesBinacional':
        fuentes.append(COMPRAS_AG)
comb = block('ejemplo_gas.sla', 'TCombustible', 'GasNatural')
# skeleton from the load-flow example
S = open(EX + 'ejemplo_flucar.sla').read()
def lista(S, key, cls, items, nombre):
    m = re.search(r'\n  %s= <\+%s>\n.*?\n  <-%s>;' % (key, cls, cls), S, re.S)
    if not m: raise SystemExit('no list ' + key)
    body = '\n  %s= <+%s>\n    Nombre= %s;\n    capa= 0;\n    n= %d;\n' % (key, cls, nombre, len(items)) + ''.join(t + '\n' for t in items) + '  <-%s>;' % cls
    return S[:m.start()] + body + S[m.end():]
S = lista(S, 'gens', 'TListGenerador', gens, 'Generadores')
S = lista(S, 'dems', 'TListDemanda', dems, 'Demandas')
S = lista(S, 'sums', 'TListaDeCosasConNombre', sums, 'Suministros')
S = lista(S, 'nods', 'TListNodo', nods, 'Nodos')
S = lista(S, 'arcs', 'TListaDeCosasConNombre', arcs, 'Arcos')
S = lista(S, 'ComercioInternacional', 'TListaDeCosasConNombre', comercio, 'ComercioInternacional')
S = lista(S, 'UsosGestionables', 'TListaDeCosasConNombre', usos, 'UsosGestionables')
S = lista(S, 'listaFuentes', 'TListFuenteAleatoria', fuentes, 'fuentes')
S = lista(S, 'Combustibles', 'TListaDeCosasConNombre', [comb], 'Combustibles')
S = re.sub(r'descripcion= [^;]*;', 'descripcion= Ejemplo nacional: tres nodos en tres zonas unidos por arcos, mercado spot y contrato de devolucion, parque termico de todas las clases, red de gas con regasificadora, cascada de embalses con central binacional y centrales de pasada, bombeo, eolica, solar, baterias, demandas detalladas, carga gestionable y red RAW para el flujo de carga;', S, count=1)
S = S.replace('iteracion_flucar_Archivo_Flucar= ejemplo_flucar.raw;', 'iteracion_flucar_Archivo_Flucar= ejemplo_nacional.raw;')
S = S.replace('nombreArchivo= /tmp/i28c/gen/', 'nombreArchivo= ').replace('nombreArchivoDatosHistoricos= /tmp/i28c/gen/', 'nombreArchivoDatosHistoricos= ')
S = S.replace('NMAX_ITERACIONESDELPASO_SIM= 3;', 'NMAX_ITERACIONESDELPASO_SIM= 10;')
S = S.replace('fechaFinSim= 2025-06-30;', 'fechaFinSim= 2025-12-31;').replace('fechaFinOpt= 2025-06-30;', 'fechaFinOpt= 2025-12-31;').replace('NCronicasSim= 6;', 'NCronicasSim= 20;')
# The optimisation's state grid. Every state point of a step is one step problem per optimisation
# draw and dispatch, so the grid is what makes the case optimise in minutes: the two lakes on 8 and
# 4 x 2 points, every other store on its two ends, the commitment states as few as their kinds
# allow (the rigid unit's 2 steps on and 1 off), one look-ahead step for the LNG cargoes:
# 8 x 8 x 2^5 stores x 24 unit states = 49 152 points. The main lake's 8 points bring the
# simulated expected cost within 0.3% of a policy on twice the points of both lakes and two draws.
def ajustar(S, cls, nombre, cambios):
    m = re.search(r'\n(\s*):= <\+%s>\n((?:(?!\n\1<-%s>;).)*?\n\s*nombre= %s;.*?)\n\1<-%s>;' % (cls, cls, nombre, cls), S, re.S)
    if not m: raise SystemExit('no %s %s' % (cls, nombre))
    return S[:m.start(2)] + campos('\n' + m.group(2), cambios)[1:] + S[m.end(2):]
GRILLA = [('THidroConEmbalse', 'Lago', {'NDisc': '8'}),
          ('THidroConEmbalseBinacional', 'Binacional', {'NDiscH': '4', 'nDiscDE': '2'}),
          ('THidroConBombeo', 'Bombeo', {'NDisc': '2'}),
          ('TBancoDeBaterias01', 'Bateria', {'NDisc': '2'}),
          ('TContratoModalidadDevolucion', 'Prestamo', {'NDisc': '2'}),
          ('TBiomasaEmbalsable', 'Biomasa', {'NPuntos_EA': '2'}),
          ('TRegasificadora', 'Terminal', {'Ndiscret': '2', 'PASOS_X_SpotYDevios': '1', 'X_SpotYDesvios_inicial': '[1| 0]'}),
          ('TGTer_OnOffPorPaso_ConRestricciones', 'Rigida', {'minimoNPasosOn': '2', 'minimoNPasosOff': '1'})]
for cls, nombre, cambios in GRILLA:
    S = ajustar(S, cls, nombre, cambios)
# one draw and one dispatch per step problem in the optimisation; the simulation iterates the
# dispatch with the load flow
S = sub(S, 'NCronicasOpt= 3;', 'NCronicasOpt= 1;')
S = sub(S, 'NMAX_ITERACIONESDELPASO_OPT= 3;', 'NMAX_ITERACIONESDELPASO_OPT= 1;')
open(EX + 'ejemplo_nacional.sla', 'w').write(S)
# RAW generator records
raw = []
for bus, cod, nom in gencodes:
    if cod in ('EO', 'EV'): continue  # wind farms are negative loads of the network
    raw.append("    %d,'%s',     0.000,     0.000,   999.000,  -999.000, 1.0%d000,     0,   999.000, 0.00000, 1.00000, 0.00000, 0.00000, 1.00000,1,  100.0, 9999.000, -9999.000,   1,1.0000" % (bus, cod, 2 if bus == 1 else 1))
# printed, to be pasted into ejemplo_nacional.raw when the plants change
print('\n'.join(raw))
