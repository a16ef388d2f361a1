import erp


def test_fresh_erp_holds_the_schema_and_round_trips_text(erp_db):
    erp.insert(erp_db, "TB_EMPRESA", [{"EMP_ID": 1, "EMP_FANTASIA": "ação São João"}])
    assert erp.query(erp_db, "select EMP_ID, EMP_FANTASIA, EMP_RAZAO_SOCIAL from TB_EMPRESA") == [
        {"EMP_ID": "1", "EMP_FANTASIA": "ação São João", "EMP_RAZAO_SOCIAL": None}]
    tables = {r["NAME"] for r in erp.query(
        erp_db, "select trim(rdb$relation_name) as name from rdb$relations where rdb$system_flag = 0")}
    assert {"TB_BOLETO", "TB_BOLETO_CONF", "TB_CONTA_BANCARIA", "TB_RECEBIMENTO",
            "TB_BOLETO_RETORNO", "TB_ESPECIE_MOEDA", "TB_PESSOA", "TB_EMPRESA",
            "TB_EMP_CONF_NFE"} <= tables
